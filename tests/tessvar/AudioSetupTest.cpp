/*
 * Drives the audio setup handler against a device manager faked in memory, so that what it asks of
 * the manager can be compared as text. An accepted choice ends in changeSetup, which edits the
 * fake's one setup and logs the whole result. The getters read back through the setup, the open
 * device and the name lists, which the tests fill in directly. Asking for a setup opens nothing
 * here: there is a device when a test assigns one. Attaching a manager makes calls of its own, so
 * tests interested in later calls clear the log first.
 */
#include "extras/AudioSetupHandler.h"

#include <gtest/gtest.h>

#include <sstream>

using Tessvar::AudioDeviceChoice;
using Tessvar::AudioDeviceState;
using Strings = std::vector<std::string>;

namespace
{
// A device manager that lists what the test gives it and writes down every call. Its
// error texts are never empty, to show that the handler ignores them.
class FakeAudioDevices final : public Tessvar::AudioDeviceAccess
{
public:
    // Logs the input count before the output count, so "init 3 2" means three inputs and two
    // outputs. The setup and the device stay as they were.
    std::string initialiseWithDefaultDevices(int numInputChannels, int numOutputChannels) override
    {
        calls.push_back("init " + std::to_string(numInputChannels) + " " + std::to_string(numOutputChannels));
        return "init failed";
    }

    AudioDeviceChoice getSetup() override { return setup; }

    std::string changeSetup(const std::function<void(AudioDeviceChoice&)>& change) override
    {
        // The change is applied before the line is written, so a line shows the setup after the
        // edit, with the fields of earlier calls still in it: choosing an input after "Speakers"
        // logs both names.
        change(setup);
        std::ostringstream s;
        s << "setup out='" << setup.outputDeviceName << "' in='" << setup.inputDeviceName
          << "' rate=" << setup.sampleRate << " buffer=" << setup.bufferSize;
        calls.push_back(s.str());
        return "setup failed";
    }

    std::vector<std::string> getDeviceNames(bool wantInputNames) override { return wantInputNames ? inputs : outputs; }
    std::optional<AudioDeviceState> getCurrentDevice() override { return device; }

    Strings outputs { "Speakers", "Headphones" };
    Strings inputs { "Mic", "Line" };
    AudioDeviceChoice setup;
    // Empty means that no device is open. Tests replace it between getter calls on the same
    // handler, which shows that the handler reads it afresh.
    std::optional<AudioDeviceState> device;
    // One line for each initialisation or setup change, in call order. Getters leave no trace, so
    // they can be called freely before the log is compared.
    Strings calls;
};

// Captures standard output from construction until text(), which ends the capture and returns what
// was printed. GoogleTest allows one capture of stdout at a time, so text() must be called, once,
// before the next Capture is made.
struct Capture
{
    Capture() { testing::internal::CaptureStdout(); }
    std::string text() { return testing::internal::GetCapturedStdout(); }
};
} // namespace

TEST(AudioSetupHandler, WithoutADeviceManagerSettersOnlyStoreAndGettersAreEmpty)
{
    Tessvar::AudioSetupHandler handler;
    Capture out;
    handler.setAudioOutput("Speakers");
    handler.setAudioInput("Mic");
    handler.setAudioOutput(""); // keeps "Speakers"
    handler.setBufferSize(256);
    handler.setSampleRate(48000);
    EXPECT_EQ(out.text(), "");

    EXPECT_EQ(handler.getAudioOutput(), "");
    EXPECT_EQ(handler.getAudioInput(), "");
    EXPECT_EQ(handler.getBufferSize(), 0u);
    EXPECT_EQ(handler.getSampleRate(), 0u);
    EXPECT_EQ(handler.getInputChannelCount(), 0u);
    EXPECT_EQ(handler.getOutputChannelCount(), 0u);
    EXPECT_TRUE(handler.getSampleRateOptions().empty());
    EXPECT_EQ(handler.getSampleRateIndex(), -1);
    // The buffer sizes are a fixed list that needs no device, unlike the sample rates above, which
    // stay empty without one.
    EXPECT_EQ(handler.getBufferSizeOptions(), (Strings { "64", "128", "256", "512", "1024" }));
    EXPECT_EQ(handler.getBufferSizeIndex(), -1);
    EXPECT_TRUE(handler.getAudioOutputOptions().empty());
    EXPECT_TRUE(handler.getAudioInputOptions().empty());
    EXPECT_EQ(handler.getAudioOutputIndex(), -1);
    EXPECT_EQ(handler.getAudioInputIndex(), -1);

    // The stored choice is applied once there is a manager, without default devices.
    FakeAudioDevices devices;
    handler.setDeviceAccess(&devices, 0, 0);
    // Each stored field is sent as a change of its own, in the order output, input, buffer size,
    // sample rate. That is why the first line still has buffer=0 although 256 was stored long
    // before.
    EXPECT_EQ(devices.calls, (Strings {
                                 "setup out='Speakers' in='' rate=0 buffer=0",
                                 "setup out='Speakers' in='Mic' rate=0 buffer=0",
                                 "setup out='Speakers' in='Mic' rate=0 buffer=256",
                                 "setup out='Speakers' in='Mic' rate=48000 buffer=256",
                             }));
}

TEST(AudioSetupHandler, DefaultDevicesAreInitialisedUnlessBothNamesAreKnown)
{
    struct Case
    {
        std::string output, input;
        bool initialises;
    };
    // One known name is not enough to skip the default devices: the other side would be left
    // without a choice.
    const Case cases[] = {
        { "", "", true },
        { "Speakers", "", true },
        { "", "Mic", true },
        { "Speakers", "Mic", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.output + "/" + c.input);
        Tessvar::AudioSetupHandler handler;
        handler.setAudioOutput(c.output);
        handler.setAudioInput(c.input);
        FakeAudioDevices devices;
        Capture out;
        handler.setDeviceAccess(&devices, 3, 2);
        EXPECT_EQ(out.text(), "");
        // Fatal, because front() below must not be called on an empty list.
        ASSERT_FALSE(devices.calls.empty());
        // Compares two truths: the first call has to be the initialisation when the case expects
        // one, and has to be something else when it does not.
        EXPECT_EQ(devices.calls.front() == "init 3 2", c.initialises);
        // Names, then buffer size, then sample rate.
        const std::size_t names = (c.output.empty() ? 0u : 1u) + (c.input.empty() ? 0u : 1u);
        // An empty name makes no call, while size and rate are sent even when unset. "Speakers"
        // alone gives 1 + 1 + 2 = 4 calls, both names 0 + 2 + 2 = 4, and no name 1 + 0 + 2 = 3.
        EXPECT_EQ(devices.calls.size(), (c.initialises ? 1u : 0u) + names + 2u);
    }
}

TEST(AudioSetupHandler, AStartWithNothingChosenOnlyInitialisesAndAppliesDefaults)
{
    Tessvar::AudioSetupHandler handler;
    FakeAudioDevices devices;
    Capture out;
    handler.setDeviceAccess(&devices, 0, 0);
    EXPECT_EQ(out.text(), "");
    // The two equal lines are the buffer size and the sample rate, both sent as 0. The fake
    // answered all three calls with an error text, yet nothing was printed.
    EXPECT_EQ(devices.calls,
              (Strings { "init 0 0", "setup out='' in='' rate=0 buffer=0", "setup out='' in='' rate=0 buffer=0" }));
    EXPECT_EQ(handler.getAudioOutput(), "");
}

TEST(AudioSetupHandler, ANameTheDeviceTypeDoesNotListIsReportedAndKept)
{
    struct Case
    {
        std::function<void(Tessvar::AudioSetupHandler&, const std::string&)> set;
        std::string line;
    };
    const Case cases[] = {
        { [](auto& h, const std::string& n) { h.setAudioOutput(n); }, "couldn't set output port: 'speakers'\n" },
        { [](auto& h, const std::string& n) { h.setAudioInput(n); }, "couldn't set input port: 'speakers'\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        Tessvar::AudioSetupHandler handler;
        FakeAudioDevices devices;
        handler.setDeviceAccess(&devices, 0, 0);
        // Drops the calls made by attaching, so that the log shows just what the setter does.
        devices.calls.clear();

        Capture first;
        c.set(handler, "speakers"); // case counts
        EXPECT_EQ(first.text(), c.line);
        // The name is checked against the list first, so a refused one never gets as far as
        // changeSetup.
        EXPECT_TRUE(devices.calls.empty());

        // An empty name does not erase the refused one, as the second report below shows.
        c.set(handler, "");
        Capture again; // the kept name is tried again by the next start
        handler.setDeviceAccess(&devices, 0, 0);
        EXPECT_EQ(again.text(), c.line);
    }
}

TEST(AudioSetupHandler, ListedNamesAndSizesGoToTheManager)
{
    Tessvar::AudioSetupHandler handler;
    FakeAudioDevices devices;
    handler.setDeviceAccess(&devices, 0, 0);
    devices.calls.clear();

    handler.setAudioOutput("Headphones");
    handler.setAudioInput("Line");
    // 2^40 has to be clamped to 2147483647; cutting it down to its low 32 bits would give 0.
    handler.setBufferSize(std::uint64_t(1) << 40); // beyond an int: the largest int
    handler.setSampleRate(96000);
    EXPECT_EQ(devices.calls, (Strings {
                                 "setup out='Headphones' in='' rate=0 buffer=0",
                                 "setup out='Headphones' in='Line' rate=0 buffer=0",
                                 "setup out='Headphones' in='Line' rate=0 buffer=2147483647",
                                 "setup out='Headphones' in='Line' rate=96000 buffer=2147483647",
                             }));
}

TEST(AudioSetupHandler, BufferSizeAndItsPosition)
{
    struct Case
    {
        int current;
        std::uint64_t reads;
        std::int64_t index;
    };
    // The position is looked up in the fixed list 64, 128, 256, 512, 1024. A size of 300 is
    // reported as it is but has no position, and -5 reads as 0 instead of wrapping round to a huge
    // unsigned number.
    const Case cases[] = { { 256, 256, 2 }, { 300, 300, -1 }, { 64, 64, 0 }, { 1024, 1024, 4 }, { -5, 0, -1 } };

    Tessvar::AudioSetupHandler handler;
    FakeAudioDevices devices;
    handler.setDeviceAccess(&devices, 0, 0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.current);
        AudioDeviceState state;
        state.currentBufferSize = c.current;
        devices.device = state;
        EXPECT_EQ(handler.getBufferSize(), c.reads);
        EXPECT_EQ(handler.getBufferSizeIndex(), c.index);
    }
    devices.device.reset();
    EXPECT_EQ(handler.getBufferSize(), 0u);
    EXPECT_EQ(handler.getBufferSizeIndex(), -1);
}

TEST(AudioSetupHandler, SampleRatesAreTruncatedIntoOptions)
{
    Tessvar::AudioSetupHandler handler;
    FakeAudioDevices devices;
    handler.setDeviceAccess(&devices, 0, 0);

    AudioDeviceState state;
    state.availableSampleRates = { 44100.0, 48000.0, 88200.5 };
    struct Case
    {
        double current;
        std::uint64_t reads;
        std::int64_t index;
    };
    // Rates are cut, not rounded, before they are compared with the options. 44100.9 becomes 44100
    // and matches position 0, while 47999.9 becomes 47999 and matches nothing, although rounding
    // would have found 48000. A negative rate reads as 0.
    const Case cases[] = {
        { 48000.0, 48000, 1 }, { 44100.9, 44100, 0 }, { 88200.5, 88200, 2 }, { 47999.9, 47999, -1 }, { -1.0, 0, -1 }
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.current);
        state.currentSampleRate = c.current;
        devices.device = state;
        EXPECT_EQ(handler.getSampleRateOptions(), (Strings { "44100", "48000", "88200" }));
        EXPECT_EQ(handler.getSampleRate(), c.reads);
        EXPECT_EQ(handler.getSampleRateIndex(), c.index);
    }
}

TEST(AudioSetupHandler, DeviceNamesChannelsAndPositionsComeFromTheOpenDevice)
{
    Tessvar::AudioSetupHandler handler;
    FakeAudioDevices devices;
    handler.setDeviceAccess(&devices, 0, 0);
    devices.setup.outputDeviceName = "Headphones";
    devices.setup.inputDeviceName = "Line";

    // Without an open device both names read empty, whatever the setup holds.
    EXPECT_EQ(handler.getAudioOutput(), "");
    EXPECT_EQ(handler.getAudioInput(), "");
    EXPECT_EQ(handler.getAudioOutputIndex(), -1);
    EXPECT_EQ(handler.getAudioInputIndex(), -1);
    // The lists of names come from the manager, so they are filled even while no device is open.
    EXPECT_EQ(handler.getAudioOutputOptions(), devices.outputs);
    EXPECT_EQ(handler.getAudioInputOptions(), devices.inputs);

    AudioDeviceState state;
    state.name = "Headphones";
    state.inputChannelCount = 1;
    state.outputChannelCount = 6;
    devices.device = state;
    EXPECT_EQ(handler.getAudioOutput(), "Headphones");
    // The input name follows the setup: the open device itself is called "Headphones".
    EXPECT_EQ(handler.getAudioInput(), "Line");
    EXPECT_EQ(handler.getAudioOutputIndex(), 1);
    EXPECT_EQ(handler.getAudioInputIndex(), 1);
    EXPECT_EQ(handler.getInputChannelCount(), 1u);
    EXPECT_EQ(handler.getOutputChannelCount(), 6u);

    // A name in the setup that the manager does not list still has no position.
    devices.setup.inputDeviceName = "Other";
    EXPECT_EQ(handler.getAudioInputIndex(), -1);

    // The fake still holds its setup and its device, so the empty answers below come from the
    // detached handler alone.
    handler.setDeviceAccess(nullptr, 0, 0);
    EXPECT_EQ(handler.getAudioOutput(), "");
    EXPECT_TRUE(handler.getAudioOutputOptions().empty());
}
