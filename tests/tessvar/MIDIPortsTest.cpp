/*
 * Drives MIDI output ports against fake devices and checks the exact bytes that reach each
 * device's log. A record pushed into a port's queue is sent on the pushing thread once a choice
 * has been made for that port. Until then it stays queued, and the first push after the choice
 * takes the waiting records along. The logs are held apart from the devices, so a test can still
 * read what was sent after a device is closed. The queue tests leave out the port, so that nothing
 * drains the records they count, and the last test pushes from two threads while a third switches
 * devices.
 */
#include "extras/MIDIPorts.h"

#include "tests/support/FakeMIDIDevices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>

using Tessvar::ControlChange;
using Bytes = std::vector<std::uint8_t>;

namespace
{
// The port's own name stands at option 0, ahead of the system's devices. Choosing it means no
// device: the open one is closed and further records are discarded.
const std::string ownName = "orvalund-ff";

// Compares the whole message, not a part of it. An exception that is not a std::runtime_error,
// such as std::out_of_range, is not caught here and leaves the helper.
template <typename F>
void expectRuntimeError(F&& f, const std::string& text)
{
    try
    {
        f();
        ADD_FAILURE() << "no exception, expected \"" << text << "\"";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string(e.what()), text);
    }
}

// Works on port 0. With a device chosen, the push has already sent when it returns, so a test can
// read the log on the next line without waiting.
void pushCC(Tessvar::MIDIOutput& out, std::uint8_t channel, std::uint8_t number, std::uint8_t value)
{
    out.dataModelForPort(0).controlChanges.push(ControlChange { channel, number, value });
}
} // namespace

// The number of ports is the number of own names. With none, even port 0 is out of range and each
// operation that takes a port number must throw.
TEST(MIDIOutput, WithoutOwnNamesThereIsNoPortAndNoOption)
{
    auto system = std::make_shared<OvfTest::FakeMIDIDeviceSystem>();
    system->addDevice("Synth", "s");
    Tessvar::MIDIOutput out({}, system);

    EXPECT_TRUE(out.getPortOptions().empty()); // the system's devices are not listed either

    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        { "getPortName", [&] { out.getPortName(0); } },
        { "getPortIndex", [&] { out.getPortIndex(0); } },
        { "setPortByName", [&] { out.setPortByName(0, "Synth"); } },
        { "setPortByIndex", [&] { out.setPortByIndex(0, 0); } },
        { "dataModelForPort", [&] { out.dataModelForPort(0); } },
    };
    for (const auto& [name, op] : operations)
    {
        SCOPED_TRACE(name);
        expectRuntimeError(op, "MIDIData: bad port index");
    }
}

// One port and two working devices, which gives the options own name = 0, Synth A = 1, Synth B =
// 2. The index checks in the tests count on this order, and devices added later follow from 3.
class MIDIOutputPort : public ::testing::Test
{
protected:
    std::shared_ptr<OvfTest::FakeMIDIDeviceSystem> system = std::make_shared<OvfTest::FakeMIDIDeviceSystem>();
    std::shared_ptr<OvfTest::FakeMIDIDeviceLog> synthA = system->addDevice("Synth A", "id-a");
    std::shared_ptr<OvfTest::FakeMIDIDeviceLog> synthB = system->addDevice("Synth B", "id-b");
    // Declared last because members are initialised in order: the system must exist before the
    // port is built on it. The port is also destroyed first.
    Tessvar::MIDIOutput out { { ownName }, system };
};

TEST_F(MIDIOutputPort, OptionsListTheOwnNameFirstAndNothingIsChosenAtFirst)
{
    EXPECT_EQ(out.getPortOptions(), (std::vector<std::string> { ownName, "Synth A", "Synth B" }));
    EXPECT_EQ(out.getPortName(0), "");
    EXPECT_EQ(out.getPortIndex(0), -1);

    // The list is read afresh.
    system->addDevice("Synth C", "id-c");
    EXPECT_EQ(out.getPortOptions().back(), "Synth C");
}

TEST_F(MIDIOutputPort, RecordsWaitUntilAPortIsChosenAndThenLeaveInOrder)
{
    // Nothing has been chosen yet, so no handler takes these two records and they stay queued.
    pushCC(out, 1, 10, 1);
    pushCC(out, 1, 10, 2);
    EXPECT_FALSE(out.dataModelForPort(0).controlChanges.isEmpty());

    out.setPortByName(0, "Synth B");
    EXPECT_TRUE(synthB->sent().empty()); // choosing sends nothing by itself

    // This push sends the two waiting records first and then its own. Channels count from 1 in a
    // record and from 0 in the status byte, so channel 16 gives 0xB0 + 15 = 0xBF.
    pushCC(out, 16, 74, 127);
    EXPECT_EQ(synthB->sent(), (std::vector<Bytes> { { 0xB0, 10, 1 }, { 0xB0, 10, 2 }, { 0xBF, 74, 127 } }));
    EXPECT_TRUE(out.dataModelForPort(0).controlChanges.isEmpty());
    EXPECT_TRUE(synthA->sent().empty());
    EXPECT_EQ(out.getPortName(0), "Synth B");
    EXPECT_EQ(out.getPortIndex(0), 2);
}

TEST_F(MIDIOutputPort, ChoosingTheOwnNameClosesTheDeviceAndDiscards)
{
    out.setPortByName(0, "Synth A");
    pushCC(out, 1, 1, 1);
    out.setPortByName(0, ownName);

    EXPECT_FALSE(synthA->isOpen());
    // After the own name is chosen the port reads as if nothing were chosen: an empty name and
    // index -1, not index 0, although the own name is option 0.
    EXPECT_EQ(out.getPortName(0), "");
    EXPECT_EQ(out.getPortIndex(0), -1);

    // Unlike a port that was never chosen, one set to its own name still drains its queue, so it
    // must be empty after every push.
    for (std::uint8_t i = 0; i < 10; ++i)
    {
        pushCC(out, 1, 7, i);
        EXPECT_TRUE(out.dataModelForPort(0).controlChanges.isEmpty()) << "after push " << int(i);
    }
    // The one message is the push made before the switch.
    EXPECT_EQ(synthA->sent().size(), 1u);
    EXPECT_TRUE(synthB->sent().empty());
}

TEST_F(MIDIOutputPort, SwitchingDevicesClosesTheOldOneAndSendsOnlyToTheNewOne)
{
    out.setPortByName(0, "Synth A");
    out.setPortByName(0, "Synth B");
    EXPECT_FALSE(synthA->isOpen());
    EXPECT_TRUE(synthB->isOpen());

    pushCC(out, 2, 3, 4);
    EXPECT_TRUE(synthA->sent().empty());
    EXPECT_EQ(synthB->sent(), (std::vector<Bytes> { { 0xB1, 3, 4 } }));
}

TEST_F(MIDIOutputPort, ChoosingTheSameDeviceAgainSendsEachRecordOnce)
{
    // The replaced handler must have left every queue action.
    out.setPortByName(0, "Synth A");
    out.setPortByName(0, "Synth A");
    out.setPortByName(0, "Synth A");
    pushCC(out, 1, 5, 6);
    EXPECT_EQ(synthA->sent(), (std::vector<Bytes> { { 0xB0, 5, 6 } }));
    // A leftover handler could find the queue already drained and send nothing, so the bytes alone
    // might not reveal it. The subscriber count does.
    EXPECT_EQ(out.dataModelForPort(0).controlChanges.action.subscriberCount(), 1u);
}

TEST_F(MIDIOutputPort, AChoiceThatFindsNoDeviceKeepsTheOpenOne)
{
    system->addDevice("Broken", "id-broken", false);
    out.setPortByName(0, "Synth A");

    // Three ways to fail: no such name, a name that differs in case, and a device that is listed
    // but does not open. In each case the old device must not be closed before a new one has
    // opened.
    for (const std::string name : { "No Such Synth", "synth a", "Broken" })
    {
        SCOPED_TRACE(name);
        out.setPortByName(0, name);
        EXPECT_TRUE(synthA->isOpen());
        EXPECT_EQ(out.getPortName(0), "Synth A");
    }
    pushCC(out, 1, 2, 3);
    EXPECT_EQ(synthA->sent().size(), 1u);
}

TEST_F(MIDIOutputPort, OfTwoDevicesWithOneNameTheLastThatOpensStays)
{
    auto twinOne = system->addDevice("Twin", "twin-1");
    auto twinTwo = system->addDevice("Twin", "twin-2");
    system->addDevice("Twin", "twin-3", false);

    // The devices with this name are tried in turn. twin-1 opens, twin-2 replaces it, and twin-3
    // fails to open, which leaves twin-2 in place.
    out.setPortByName(0, "Twin");
    EXPECT_FALSE(twinOne->isOpen());
    EXPECT_TRUE(twinTwo->isOpen());
    pushCC(out, 1, 1, 1);
    EXPECT_TRUE(twinOne->sent().empty());
    EXPECT_EQ(twinTwo->sent().size(), 1u);
    // The twins are options 3, 4 and 5. The index is looked up by name, so it gives 3 although the
    // open device is the one at 4.
    EXPECT_EQ(out.getPortIndex(0), 3); // the first option with that name
}

TEST_F(MIDIOutputPort, ChoosingByIndex)
{
    out.setPortByIndex(0, 1);
    EXPECT_EQ(out.getPortName(0), "Synth A");

    // The size is the first index past the end. A bad option index throws std::out_of_range, while
    // a bad port number throws std::runtime_error.
    EXPECT_THROW(out.setPortByIndex(0, out.getPortOptions().size()), std::out_of_range);
    EXPECT_TRUE(synthA->isOpen());

    out.setPortByIndex(0, 0);
    EXPECT_FALSE(synthA->isOpen());
}

TEST_F(MIDIOutputPort, ABadPortNumberChangesNothing)
{
    out.setPortByName(0, "Synth A");

    // The fixture has one port, so 1 is the first bad number. Choosing the own name would close a
    // device, so the checks below show that the failed call did not touch port 0.
    expectRuntimeError([&] { out.setPortByName(1, ownName); }, "MIDIData: bad port index");
    expectRuntimeError([&] { out.setPortByIndex(1, 0); }, "MIDIData: bad port index");
    expectRuntimeError([&] { out.getPortName(1); }, "MIDIData: bad port index");
    expectRuntimeError([&] { out.getPortIndex(1); }, "MIDIData: bad port index");
    expectRuntimeError([&] { out.dataModelForPort(1); }, "MIDIData: bad port index");

    EXPECT_TRUE(synthA->isOpen());
    pushCC(out, 1, 9, 9);
    EXPECT_EQ(synthA->sent().size(), 1u);
}

TEST_F(MIDIOutputPort, EveryQueueSendsItsOwnKindOfMessage)
{
    out.setPortByName(0, "Synth A");
    auto& model = out.dataModelForPort(0);

    // Each push sends at once, so the single comparison below also checks the order across the
    // queues. Channel 3 appears as 2 in the low half of each status byte.
    model.notes.push({ 3, 60, 100, 250.0f });
    model.controlChanges.push({ 3, 74, 64 });
    // 0x2001 splits into its low seven bits, 0x01, and the next seven, 0x2001 >> 7 = 0x40.
    model.pitchBends.push({ 3, 0x2001 });
    model.polyAftertouches.push({ 3, 61, 20 });
    model.programChanges.push({ 3, 5 });
    model.afterTouches.push({ 3, 90 });
    // The record holds the data bytes alone; the framing 0xF0 and 0xF7 are added on sending.
    model.sysExMessages.push({ { 0x7D, 0x01, 0x02 } });

    EXPECT_EQ(synthA->sent(), (std::vector<Bytes> {
                                  { 0x92, 60, 100 }, // note on, no note off
                                  { 0xB2, 74, 64 },
                                  { 0xE2, 0x01, 0x40 }, // 14 bits, low seven first
                                  { 0xA2, 61, 20 },
                                  { 0xC2, 5 },
                                  { 0xD2, 90 },
                                  { 0xF0, 0x7D, 0x01, 0x02, 0xF7 },
                              }));
}

TEST(MIDIMessageBytes, ChannelsAreClampedAndDataBytesKeptToSevenBits)
{
    struct Case
    {
        const char* what;
        Tessvar::ShortMIDIMessage got;
        Bytes expected;
    };
    // Copies just the bytes in use, since program change and channel pressure have two bytes and
    // the others three.
    const auto bytes = [](const Tessvar::ShortMIDIMessage& m) {
        return Bytes(m.bytes.begin(), m.bytes.begin() + m.size);
    };
    // Velocity is the exception among the data bytes: 200 is clamped to 127, where masking would
    // give 72. The note number beside it is masked, so 0x80 + 60 becomes 60. A bend keeps its low
    // 14 bits: 0xFFFF becomes 0x3FFF, sent as 0x7F, 0x7F.
    const Case cases[] = {
        { "channel 0 reads as 1", Tessvar::MIDIMessageBytes::controlChange({ 0, 1, 2 }), { 0xB0, 1, 2 } },
        { "channel 17 reads as 16", Tessvar::MIDIMessageBytes::controlChange({ 17, 1, 2 }), { 0xBF, 1, 2 } },
        { "data masked", Tessvar::MIDIMessageBytes::controlChange({ 1, 0xFF, 0x80 }), { 0xB0, 0x7F, 0x00 } },
        { "velocity clamped", Tessvar::MIDIMessageBytes::noteOn({ 1, 0x80 + 60, 200, 0 }), { 0x90, 60, 127 } },
        { "bend top bits dropped", Tessvar::MIDIMessageBytes::pitchBend({ 1, 0xFFFF }), { 0xE0, 0x7F, 0x7F } },
        { "bend centre", Tessvar::MIDIMessageBytes::pitchBend({ 1, 8192 }), { 0xE0, 0x00, 0x40 } },
        { "program masked", Tessvar::MIDIMessageBytes::programChange({ 10, 200 }), { 0xC9, 200 & 0x7F } },
        { "pressure masked", Tessvar::MIDIMessageBytes::afterTouch({ 2, 255 }), { 0xD1, 0x7F } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(bytes(c.got), c.expected) << c.what;

    // An empty record still gives a framed message.
    EXPECT_EQ(Tessvar::MIDIMessageBytes::sysEx({}), (Bytes { 0xF0, 0xF7 }));
}

TEST(MIDIMessageQueue, KeepsOrderWhileItWrapsAroundItsEnd)
{
    // No handler is subscribed, so records stay until popped.
    Tessvar::MessageQueue<ControlChange> queue;
    // Running numbers of the next record to push and the next one expected. A number is split over
    // two fields as number / 128 and number % 128, so 300 travels as 2 and 44.
    int nextIn = 0;
    int nextOut = 0;
    const auto push = [&](int n) {
        for (int i = 0; i < n; ++i, ++nextIn)
            queue.push({ 1, std::uint8_t(nextIn / 128), std::uint8_t(nextIn % 128) });
    };
    const auto popAndCheck = [&](int n) {
        for (int i = 0; i < n; ++i, ++nextOut)
        {
            // A failed ASSERT leaves this lambda, not the whole test.
            const auto r = queue.pop();
            ASSERT_EQ(r.controllerNumber * 128 + r.value, nextOut);
        }
    };

    // Move the front past the storage's end, more than once.
    const int n = static_cast<int>(Tessvar::MessageQueue<ControlChange>::capacity);
    // For an even capacity n the fill goes n/2, 10, n, n/2, n, 0. It reaches the capacity twice
    // but never passes it, so no record is dropped and the numbers must come out without a gap.
    push(n / 2);
    popAndCheck(n / 2 - 10);
    push(n - 10);
    popAndCheck(n / 2);
    push(n / 2);
    popAndCheck(n);
    EXPECT_TRUE(queue.isEmpty());
    expectRuntimeError([&] { queue.pop(); }, "MIDIDataModel error");
}

// Nobody may drain a queue (a port never chosen): it keeps the newest records and counts what
// it had to drop.
TEST(MIDIMessageQueue, AFullQueueDropsItsOldestRecordsAndCountsThem)
{
    Tessvar::MessageQueue<ControlChange> queue;
    const std::size_t n = Tessvar::MessageQueue<ControlChange>::capacity;
    const auto record = [](std::size_t i) { return ControlChange { 1, std::uint8_t(i / 128), std::uint8_t(i % 128) }; };
    const auto number = [](const ControlChange& r) { return std::size_t(r.controllerNumber) * 128 + r.value; };

    for (std::size_t i = 0; i < n; ++i)
        queue.push(record(i));
    EXPECT_EQ(queue.droppedCount(), 0u);
    // Each of these 300 pushes meets a full queue and drops one record from the front. Records 0
    // to 299 go, so the first pop below must give 300.
    for (std::size_t i = n; i < n + 300; ++i)
        queue.push(record(i));
    EXPECT_EQ(queue.droppedCount(), 300u);

    for (std::size_t i = 300; i < n + 300; ++i)
        ASSERT_EQ(number(queue.pop()), i);
    EXPECT_TRUE(queue.isEmpty());

    // Room again: nothing more is dropped.
    queue.push(record(7));
    EXPECT_EQ(number(queue.pop()), 7u);
    EXPECT_EQ(queue.droppedCount(), 300u);
}

TEST(MIDIMessageQueue, SysExRecordsSurviveTheQueue)
{
    Tessvar::MessageQueue<Tessvar::SysExMessage> queue;
    // Record i holds i bytes of value i, from an empty one up to 99 bytes, so a mixed-up length or
    // content shows. The parentheses in Bytes(i, i) matter: braces would make a vector of two
    // elements.
    for (std::uint8_t i = 0; i < 100; ++i)
        queue.push({ Bytes(i, i) });
    for (std::uint8_t i = 0; i < 100; ++i)
        ASSERT_EQ(queue.pop().bytes, Bytes(i, i));
}

TEST(MIDIOutput, DestroyingThePortsClosesTheirDevices)
{
    auto system = std::make_shared<OvfTest::FakeMIDIDeviceSystem>();
    auto synth = system->addDevice("Synth", "s");
    {
        Tessvar::MIDIOutput out({ "one", "two" }, system);
        out.setPortByName(1, "Synth");
        // Both own names come before the devices, so Synth is option 2 for either port.
        EXPECT_EQ(out.getPortIndex(1), 2);
        EXPECT_EQ(out.getPortIndex(0), -1);
        ASSERT_TRUE(synth->isOpen());
    }
    // The log outlives the ports, so it can show that the device was closed exactly once.
    EXPECT_EQ(synth->closeCount(), 1);
}

TEST(MIDIOutput, UsesTheDefaultDeviceSystemItWasBuiltWith)
{
    // No default system is set at this point, which leaves just the own name. The default is
    // shared by the whole process, so a test that sets it must also reset it.
    EXPECT_EQ(Tessvar::MIDIOutput({ ownName }).getPortOptions(), std::vector<std::string> { ownName });

    auto system = std::make_shared<OvfTest::FakeMIDIDeviceSystem>();
    system->addDevice("Synth", "s");
    Tessvar::setDefaultMIDIDeviceSystem(system);
    Tessvar::MIDIOutput withSystem({ ownName });
    // Clearing the default must not affect the output built before: it keeps the system it was
    // constructed with, while one built afterwards gets none.
    Tessvar::setDefaultMIDIDeviceSystem(nullptr);

    EXPECT_EQ(withSystem.getPortOptions(), (std::vector<std::string> { ownName, "Synth" }));
    EXPECT_EQ(Tessvar::MIDIOutput({ ownName }).getPortOptions().size(), 1u);
}

TEST(OpenManualInBrowser, GoesToTheInstalledOpener)
{
    Tessvar::OpenManualInBrowser::action("https://example.org/none"); // no opener: nothing happens

    std::vector<std::string> opened;
    Tessvar::OpenManualInBrowser::setOpener([&](const std::string& url) { opened.push_back(url); });
    Tessvar::OpenManualInBrowser::action("https://example.org/guide");
    // The opener refers to a local vector and is held beyond this object's scope, so it must be
    // removed before the test ends.
    Tessvar::OpenManualInBrowser::setOpener(nullptr);
    Tessvar::OpenManualInBrowser::action("https://example.org/after");

    EXPECT_EQ(opened, std::vector<std::string> { "https://example.org/guide" });
}

// Producers push on their own threads (each push sends on the pushing thread) while
// another thread keeps switching the port between two devices and the own name. Every
// record must arrive at most once, and each producer's records in the order pushed.
TEST(MIDIOutputConcurrency, PushingWhileSendingAndSwitchingDevices)
{
    auto system = std::make_shared<OvfTest::FakeMIDIDeviceSystem>();
    auto synthA = system->addDevice("Synth A", "a");
    auto synthB = system->addDevice("Synth B", "b");
    Tessvar::MIDIOutput out({ ownName }, system);
    out.setPortByName(0, "Synth A");

    // Numbers up to 2999 split into at most 23 and 127, which both fit seven bits and survive the
    // masking.
    constexpr int perProducer = 3000;
    // Must equal the number of producer threads: each counts it down once when done, and the
    // switching loop below ends at zero.
    std::atomic<int> running { 2 };
    const auto produce = [&](std::uint8_t channel) {
        for (int i = 0; i < perProducer; ++i)
            pushCC(out, channel, std::uint8_t(i / 128), std::uint8_t(i % 128));
        --running;
    };
    std::thread p1(produce, 1);
    std::thread p2(produce, 2);

    const std::string choices[] = { "Synth B", ownName, "Synth A" };
    for (int i = 0; running.load() > 0; ++i)
    {
        out.setPortByName(0, choices[i % 3]);
        out.getPortIndex(0);
    }
    p1.join();
    p2.join();

    // Whatever waited during the last switch leaves with the next push.
    out.setPortByName(0, "Synth A");
    // Channel 3 marks this record as the final one. It drains whatever waited before it, so it
    // must be the last message on Synth A.
    pushCC(out, 3, 0, 0);

    // Shared by both logs, so a record sent once to each device also counts as sent twice.
    std::set<std::pair<int, int>> seen;
    for (auto& log : { synthA, synthB })
    {
        // Starts afresh for each log, as order is checked within one device. Numbers need to rise
        // but not by one, because records may have gone to the other device or been discarded
        // under the own name.
        int last[2] = { -1, -1 };
        for (const auto& m : log->sent())
        {
            ASSERT_EQ(m.size(), 3u);
            const int producer = m[0] - 0xB0;
            if (producer == 2)
                continue; // the final flush
            // Guards the index into last, which has room for the two producers.
            ASSERT_TRUE(producer == 0 || producer == 1);
            const int seq = m[1] * 128 + m[2];
            EXPECT_GT(seq, last[producer]) << "out of order on one device";
            last[producer] = seq;
            EXPECT_TRUE(seen.insert({ producer, seq }).second) << "sent twice";
        }
    }
    EXPECT_EQ(synthA->sent().back(), (Bytes { 0xB2, 0, 0 }));
    EXPECT_TRUE(out.dataModelForPort(0).controlChanges.isEmpty());
}
