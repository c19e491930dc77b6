#pragma once

// A setup controller on a ControllerData with fake MIDI devices, a hand-driven delay, a
// dialog table that records what is shown and answers on request, and a recorded browser.

#include "app/engine/ControllerData.h"
#include "app/model/DataModelJSON.h"
#include "app/ui/SetupController.h"
#include "extras/MIDIPorts.h"
#include "framework/core/DisplayDialog.h"
#include "tests/support/FakeMIDIDevices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace SetupTest
{

namespace VM = Vantaform::ViewModel;

// Delayed calls that run only when the test advances its clock.
class ManualDelays final : public orvalund::IDelayedCalls
{
public:
    void callAfterDelay(int milliseconds, std::function<void()> fn) override
    {
        pending.push_back({ now + milliseconds, order++, std::move(fn) });
    }

    // Moves the clock forward and runs what became due, earliest first.
    void advance(std::int64_t milliseconds)
    {
        now += milliseconds;
        for (;;)
        {
            auto due = std::min_element(pending.begin(), pending.end(), [](const Call& a, const Call& b) {
                return a.due != b.due ? a.due < b.due : a.seq < b.seq;
            });
            if (due == pending.end() || due->due > now)
                return;
            auto fn = std::move(due->fn);
            pending.erase(due);
            fn();
        }
    }

    std::size_t pendingCount() const { return pending.size(); }

private:
    struct Call
    {
        std::int64_t due;
        std::uint64_t seq;
        std::function<void()> fn;
    };

    std::int64_t now = 0;
    std::uint64_t order = 0;
    std::vector<Call> pending;
};

// Dialogs without a display. Like the real ones there is one file chooser: a new file dialog
// replaces the open one, whose request then gets no answer. Warnings are recorded.
class FakeDialogs
{
public:
    struct Launch
    {
        std::string title;
        std::string extension;
        std::string path;
    };

    FakeDialogs()
    {
        Vantaform::DisplayDialog::Implementation fake;
        fake.syncWarning = [this](VM::DialogWarning& w) { warnings.push_back(w); };
        fake.asyncFileOpen = [this](VM::DialogFileOpenAsync& r, Vantaform::DialogKeepAlive keep) {
            launches.push_back({ r.title, r.extension, r.path });
            open = OpenDialog { &r.path, &r.chosen, &r.cancelled, std::move(keep) };
        };
        fake.asyncFileSave = [this](VM::DialogFileSaveAsync& r, Vantaform::DialogKeepAlive keep) {
            launches.push_back({ r.title, r.extension, r.path });
            open = OpenDialog { &r.path, &r.chosen, &r.cancelled, std::move(keep) };
        };
        fake.releaseFileChooser = [this] { open.reset(); };
        previous = Vantaform::DisplayDialog::setImplementation(std::move(fake));
    }

    ~FakeDialogs() { Vantaform::DisplayDialog::setImplementation(std::move(previous)); }

    bool isOpen() const { return open.has_value(); }

    // Answers the open file dialog with a path, as the user choosing a file.
    void choose(const std::string& path)
    {
        ASSERT_TRUE(open.has_value()) << "no file dialog is open";
        auto dialog = std::move(*open);
        open.reset();
        *dialog.path = path;
        dialog.chosen->perform();
    }

    void cancel()
    {
        ASSERT_TRUE(open.has_value()) << "no file dialog is open";
        auto dialog = std::move(*open);
        open.reset();
        dialog.cancelled->perform();
    }

    std::vector<Launch> launches;
    std::vector<VM::DialogWarning> warnings;

private:
    struct OpenDialog
    {
        std::string* path;
        Vantaform::Action* chosen;
        Vantaform::Action* cancelled;
        Vantaform::DialogKeepAlive keepAlive;
    };

    std::optional<OpenDialog> open;
    Vantaform::DisplayDialog::Implementation previous;
};

// A folder of its own under the system's temporary folder, removed afterwards.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        std::random_device random;
        path = std::filesystem::temp_directory_path() /
               ("ovf-setup-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(path);
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }

    std::string file(const std::string& name) const { return (path / name).string(); }

    std::string write(const std::string& name, const std::string& text) const
    {
        std::ofstream(path / name, std::ios::binary) << text;
        return file(name);
    }

    std::filesystem::path path;
};

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts the performs of one action.
struct PerformCounter
{
    explicit PerformCounter(Vantaform::Action& action) : fn([this] { ++count; })
    {
        fn.subscribeWithoutUpdateTo(action);
    }
    int count = 0;
    Vantaform::ActionFunction fn;
};

class SetupControllerTest : public ::testing::Test
{
protected:
    SetupControllerTest()
    {
        synthA = devices->addDevice("Synth A", "id-a");
        synthB = devices->addDevice("Synth B", "id-b");
        Tessvar::OpenManualInBrowser::setOpener([this](const std::string& url) { opened.push_back(url); });
    }

    ~SetupControllerTest() override
    {
        controller.reset();
        Tessvar::OpenManualInBrowser::setOpener(nullptr);
    }

    // Builds the record and the controller, then announces the host as the Controller's
    // start-up does: the standalone flag is stored and its action performed.
    void build(bool standalone)
    {
        data = std::make_unique<orvalund::ControllerData>(standalone, devices);
        controller = std::make_unique<orvalund::SetupController>(*data, delays);
        announceHost(standalone);
    }

    void announceHost(bool standalone)
    {
        data->dataModel.isStandalone.value = standalone;
        data->dataModel.isStandalone.action.perform();
    }

    static void press(VM::Button& button) { button.up.perform(); }

    VM::IndexedOptionValue& portList() { return data->viewModel.setupView.midiOutputList; }
    VM::Button& clearButton() { return data->viewModel.setupView.clearButton; }
    std::string projectText() { return orvalund::projectToText(data->dataModel); }

    // Hits a row of the port list as its view does.
    void choosePortRow(std::int64_t row)
    {
        portList().selected = row;
        portList().chosen.perform();
    }

    FakeDialogs dialogs;
    TemporaryFolder folder;
    std::shared_ptr<ManualDelays> delays = std::make_shared<ManualDelays>();
    std::shared_ptr<OvfTest::FakeMIDIDeviceSystem> devices = std::make_shared<OvfTest::FakeMIDIDeviceSystem>();
    std::shared_ptr<OvfTest::FakeMIDIDeviceLog> synthA;
    std::shared_ptr<OvfTest::FakeMIDIDeviceLog> synthB;
    std::vector<std::string> opened;
    std::unique_ptr<orvalund::ControllerData> data;
    std::unique_ptr<orvalund::SetupController> controller;
};

} // namespace SetupTest
