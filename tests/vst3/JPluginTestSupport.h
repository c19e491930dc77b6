#pragma once

// Shared by the plug-in's JUCE tests: a settings store of the test program's own, the engine
// alone as the reference for what the plug-in must hand back, and the message loop.

#include "app/engine/Controller.h"
#include "app/model/DataModelLoader.h"
#include "tests/engine/ControllerFixture.h"
#include "tests/model/ProjectFixtures.h"
#include "tests/support/JMessageLoop.h"
#include "tests/support/ManualMessageThread.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace PluginTest
{

using namespace orvalund;

// Points the process-wide settings store at a temporary folder before anything opens it;
// the folder goes when the program ends.
inline const std::filesystem::path& privateSettingsFolder()
{
    static test::TemporaryFolder folder;
    static const bool pointed = [] {
        Tessvar::DataModelLoader::setInstanceSettingsFolder(folder.path.string());
        return true;
    }();
    (void) pointed;
    return folder.path;
}

// Every file below a folder with its content.
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        files[entry.path().string()] = content.str();
    }
    return files;
}

struct Message
{
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;
    bool operator==(const Message& other) const { return offset == other.offset && bytes == other.bytes; }
};

inline std::ostream& operator<<(std::ostream& os, const Message& m)
{
    os << "@" << m.offset << ":";
    for (auto b : m.bytes)
        os << " " << int(b);
    return os;
}

// The engine alone, built as a plug-in instance builds its own (a plug-in Controller whose
// project has been written and read back once), with hand-driven timers and a store of its own.
class ReferenceEngine
{
public:
    ReferenceEngine()
    {
        ControllerServices services;
        services.ticks = TickSource::manual;
        services.messageThread = std::make_shared<OvfTest::ManualMessageThread>();
        services.projectStore = std::make_shared<ControllerTest::MemoryProjectStore>();
        controller = std::make_unique<Controller>(false, services);
        controller->loadFromJSONString(controller->saveToJSONString());
    }

    Controller& operator*() { return *controller; }
    Controller* operator->() { return controller.get(); }
    Controls& controls() { return controller->getMutableDataModel().main.controls; }

    // One block: the messages the engine produced, in order.
    std::vector<Message> block(std::uint64_t samples)
    {
        Tessvar::BusReference none;
        controller->process(none, none, samples);
        std::vector<Tessvar::TimedRawMIDIData> list;
        controller->processRawMIDIOutput(list);
        std::vector<Message> messages;
        for (const auto& m : list)
            messages.push_back({ m.sampleOffset, m.bytes });
        return messages;
    }

    // The project text that a plug-in instance saves after reading `text`.
    static std::string savedAfterReading(const std::string& text)
    {
        ReferenceEngine scratch;
        scratch->loadFromJSONString(text);
        return scratch->saveToJSONString();
    }

private:
    std::unique_ptr<Controller> controller;
};

// Runs the message loop of the calling (message) thread until `done` holds.
inline bool pumpUntil(const std::function<bool()>& done)
{
    return OvfTest::runMessagesUntil(done);
}

} // namespace PluginTest
