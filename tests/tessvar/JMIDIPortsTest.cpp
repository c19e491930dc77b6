/*
 * Checks the MIDI ports, the browser opener and posting to the UI thread as JUCE and the running
 * system provide them. Expected port lists are built from the outputs the machine has at that
 * moment, so the tests also hold on a machine with none. The opener is tested with a script in
 * place of the browser and with the kernel's process list, and the message bytes are compared with
 * JUCE's own. Tests that install the system services change defaults shared by the whole process,
 * so they set them back to null before they end.
 */
#include "extras/JMIDIPorts.h"
#include "tests/support/JMessageLoop.h"
#include "tests/support/ThreadProbes.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

namespace
{
const std::string ownName = "orvalund-ff";

Bytes bytesOf(const juce::MidiMessage& m)
{
    return Bytes(m.getRawData(), m.getRawData() + m.getRawDataSize());
}

Bytes bytesOf(const Tessvar::ShortMIDIMessage& m)
{
    // Just the first `size` bytes belong to the message; a program change, for example, is shorter
    // than a note.
    return Bytes(m.bytes.begin(), m.bytes.begin() + static_cast<std::ptrdiff_t>(m.size));
}

std::vector<std::string> systemOutputNames()
{
    std::vector<std::string> names;
    for (const auto& info : juce::MidiOutput::getAvailableDevices())
        names.push_back(info.name.toStdString());
    return names;
}
} // namespace

TEST(JuceMIDIPorts, OptionsAreTheOwnNameThenTheSystemsOutputs)
{
    Tessvar::MIDIOutput out({ ownName }, Tessvar::makeJuceMIDIDeviceSystem());
    std::vector<std::string> expected { ownName };
    for (const auto& name : systemOutputNames())
        expected.push_back(name);
    EXPECT_EQ(out.getPortOptions(), expected);
    EXPECT_EQ(out.getPortIndex(0), -1);

    // Without a name of its own the list stays empty, even if the system has outputs.
    Tessvar::MIDIOutput none({}, Tessvar::makeJuceMIDIDeviceSystem());
    EXPECT_TRUE(none.getPortOptions().empty());
}

TEST(JuceMIDIPorts, TheOwnNameDiscardsAndABadPortIsReported)
{
    Tessvar::MIDIOutput out({ ownName }, Tessvar::makeJuceMIDIDeviceSystem());
    out.setPortByName(0, ownName);
    auto& queue = out.dataModelForPort(0).controlChanges;
    for (std::uint8_t i = 0; i < 10; ++i)
    {
        queue.push({ 1, 74, i });
        // Empty straight after each push: with the own name chosen, a record is dropped at once
        // instead of waiting for a device.
        EXPECT_TRUE(queue.isEmpty());
    }
    EXPECT_EQ(out.getPortName(0), "");

    // No system output has this name: the port stays without a device.
    out.setPortByName(0, "no such output \x01");
    EXPECT_EQ(out.getPortName(0), "");
    EXPECT_EQ(out.getPortIndex(0), -1);

    // Caught by hand so that the text can be checked too. One name makes one port, so index 1 is
    // the first bad one.
    try
    {
        out.setPortByName(1, ownName);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "MIDIData: bad port index");
    }
}

TEST(JuceMIDIPorts, AnUnknownIdentifierDoesNotOpen)
{
    EXPECT_EQ(Tessvar::makeJuceMIDIDeviceSystem()->openOutput("no such identifier"), nullptr);
}

TEST(JuceMIDIPorts, InstalledServicesBecomeTheDefault)
{
    // Has to come before the port object, which is built without a device system and so takes the
    // default.
    Tessvar::installJuceSystemServices();
    Tessvar::MIDIOutput out({ ownName });
    // Resetting the default does not affect `out`: the check below still expects the system's
    // outputs from it.
    Tessvar::setDefaultMIDIDeviceSystem(nullptr);
    Tessvar::OpenManualInBrowser::setOpener(nullptr);

    EXPECT_EQ(out.getPortOptions().size(), 1 + systemOutputNames().size());
}

namespace
{
struct Child
{
    int pid;
    std::string name;
    // The kernel's state letter; 'Z' is a process that has ended but has not been waited for.
    char state;
};

// This process's children, as the kernel lists them.
std::vector<Child> children()
{
    std::vector<Child> found;
    const auto self = ::getpid();
    for (const auto& entry : std::filesystem::directory_iterator("/proc"))
    {
        const auto name = entry.path().filename().string();
        // Entries of /proc that are not all digits are not processes.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process may end between the listing and this read. The text is then empty, no
        // parenthesis is found and the entry is skipped.
        std::ifstream in(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The name stands in parentheses and may itself contain spaces or parentheses, so it runs
        // from the first '(' to the last ')'. In "42 (sh) Z 7" these are at 3 and 6; the state is
        // at 6 + 2 and the parent's number starts at 6 + 4, which the check below requires to
        // exist.
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size())
            continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = '?';
        int parent = 0;
        rest >> state >> parent;
        if (parent == self)
            found.push_back({ std::stoi(name), stat.substr(open + 1, close - open - 1), state });
    }
    return found;
}

} // namespace

// Each web-page button starts the browser; the helper processes that start it are waited for,
// so none of them stays behind as a defunct child of the program.
TEST(JuceBrowserOpener, OpensTheAddressAndLeavesNoDefunctChild)
{
    // A stand-in browser found first on the path: it notes the address it was given.
    const auto folder = std::filesystem::temp_directory_path() / ("ovf-browser-" + std::to_string(::getpid()));
    // The process id in the folder's name keeps test programs running at the same time apart.
    std::filesystem::create_directories(folder);
    const auto opened = folder / "opened";
    {
        // The inner block closes the script before anything runs it; a file still open for writing
        // can be neither complete nor executable.
        std::ofstream script(folder / "xdg-open");
        // Appends one line per call, so several browsers started close together do not overwrite
        // each other's address.
        script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
    }
    ::chmod((folder / "xdg-open").c_str(), 0755);
    const char* oldPath = std::getenv("PATH");
    // Copied, because the pointer from getenv may no longer be valid after setenv.
    const std::string savedPath = oldPath != nullptr ? oldPath : "/usr/bin:/bin";
    ::setenv("PATH", (folder.string() + ":" + savedPath).c_str(), 1);

    Tessvar::installJuceSystemServices();
    // The last address shows that a '#' part reaches the browser as an argument, untouched by a
    // shell.
    const std::vector<std::string> addresses { "https://example.invalid/guide", "https://example.invalid/product",
                                               "https://example.invalid/guide#start" };
    for (const auto& address : addresses)
        Tessvar::OpenManualInBrowser::action(address);

    // Reads the whole file again on each call; while no script has run yet there is no file, which
    // gives no lines.
    const auto lines = [&] {
        std::ifstream in(opened);
        std::vector<std::string> read;
        for (std::string line; std::getline(in, line);)
            read.push_back(line);
        return read;
    };
    EXPECT_TRUE(OvfTest::eventually([&] { return lines().size() >= addresses.size(); }));
    auto got = lines();
    // The scripts run side by side and may write in any order, so both lists are sorted before
    // they are compared.
    std::sort(got.begin(), got.end());
    auto expected = addresses;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);

    // Once none of the helpers still runs, none may be left unreaped.
    const auto isHelper = [](const Child& c) { return c.name == "sh" || c.name == "xdg-open"; };
    EXPECT_TRUE(OvfTest::eventually([&] {
        // A defunct helper does not keep the wait going. It is left for the check below, which
        // names it, instead of using up the whole minute.
        for (const auto& c : children())
            if (isHelper(c) && c.state != 'Z')
                return false;
        return true;
    }));
    for (const auto& c : children())
        EXPECT_NE(c.state, 'Z') << "defunct child " << c.pid << " (" << c.name << ")";

    ::setenv("PATH", savedPath.c_str(), 1);
    Tessvar::setDefaultMIDIDeviceSystem(nullptr);
    Tessvar::OpenManualInBrowser::setOpener(nullptr);
    std::filesystem::remove_all(folder);
}

// The bytes the ports send are JUCE's messages for the same records.
TEST(JuceMIDIPorts, MessageBytesMatchJucesMessages)
{
    for (int channel = 1; channel <= 16; ++channel)
    {
        SCOPED_TRACE(channel);
        const auto ch = static_cast<std::uint8_t>(channel);
        // Steps through 0, 9, ... 126 with the second value running down from 127 to 1. The two
        // always add up to 127 and so are never equal, which makes swapped data bytes show.
        for (int v = 0; v < 128; v += 9)
        {
            const auto b = static_cast<std::uint8_t>(v);
            const auto c = static_cast<std::uint8_t>(127 - v);
            ASSERT_EQ(bytesOf(Tessvar::MIDIMessageBytes::noteOn({ ch, b, c, 0 })),
                      bytesOf(juce::MidiMessage::noteOn(channel, v, c)));
            ASSERT_EQ(bytesOf(Tessvar::MIDIMessageBytes::controlChange({ ch, b, c })),
                      bytesOf(juce::MidiMessage::controllerEvent(channel, v, c)));
            ASSERT_EQ(bytesOf(Tessvar::MIDIMessageBytes::polyAftertouch({ ch, b, c })),
                      bytesOf(juce::MidiMessage::aftertouchChange(channel, v, c)));
            ASSERT_EQ(bytesOf(Tessvar::MIDIMessageBytes::programChange({ ch, b })),
                      bytesOf(juce::MidiMessage::programChange(channel, v)));
            ASSERT_EQ(bytesOf(Tessvar::MIDIMessageBytes::afterTouch({ ch, b })),
                      bytesOf(juce::MidiMessage::channelPressureChange(channel, v)));
        }
        // The position is sent as two 7-bit halves, low half first: 127 is 127 and 0, 128 is 0 and
        // 1, the centre 8192 is 0 and 64, and 0x3fff is 127 and 127.
        for (int position : { 0, 1, 127, 128, 8192, 0x2001, 0x3fff })
            ASSERT_EQ(bytesOf(Tessvar::MIDIMessageBytes::pitchBend({ ch, std::uint16_t(position) })),
                      bytesOf(juce::MidiMessage::pitchWheel(channel, position)));
    }
    // Velocities above 127 are clamped by both.
    EXPECT_EQ(bytesOf(Tessvar::MIDIMessageBytes::noteOn({ 1, 60, 200, 0 })),
              bytesOf(juce::MidiMessage::noteOn(1, 60, std::uint8_t(200))));

    // The data has no start or end byte; both sides must add them, making six bytes out of these
    // four.
    const Bytes data { 0x7D, 1, 2, 3 };
    EXPECT_EQ(Tessvar::MIDIMessageBytes::sysEx({ data }),
              bytesOf(juce::MidiMessage::createSysExMessage(data.data(), int(data.size()))));
}

TEST(JuceMIDIPorts, RunOnUIThreadPostsToTheMessageThread)
{
    // Makes this thread JUCE's message thread, and must outlive the loop that runs below.
    juce::ScopedJuceInitialiser_GUI juce;
    bool ran = false;
    // The call comes from the message thread itself and must still be posted. As the function
    // later runs on this same thread, a plain bool is enough.
    Tessvar::RunOnUIThread([&] { ran = true; });
    EXPECT_FALSE(ran); // posted, not called
    EXPECT_TRUE(OvfTest::runMessagesUntil([&] { return ran; }));
}
