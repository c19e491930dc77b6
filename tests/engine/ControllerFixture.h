#pragma once

// A whole Controller over fake MIDI devices, a project store kept in memory and a stand-in
// message thread (the test's own thread), with hand-driven timers.

#include "app/engine/Controller.h"
#include "app/model/DataModelJSON.h"
#include "tests/support/FakeMIDIDevices.h"
#include "tests/support/ManualMessageThread.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ControllerTest
{

using namespace orvalund;

// Remembers the last text handed to it and counts the calls; loads what it holds, or resets
// to the default project when it holds nothing readable.
class MemoryProjectStore final : public IProjectStore
{
public:
    void save(DataModel& model) override
    {
        // The text is made before the lock is taken, so the mutex guards only the stored text and
        // the counter, not the slower walk through the model.
        auto text = projectToText(model);
        std::lock_guard<std::mutex> lock(mutex);
        stored = std::move(text);
        ++saves;
    }
    void forceSave(DataModel& model) override
    {
        auto text = projectToText(model);
        std::lock_guard<std::mutex> lock(mutex);
        stored = std::move(text);
        // Counted apart from save(), so a test can tell which of the two was called.
        ++forceSaves;
    }
    void load(DataModel& model) override
    {
        std::string text;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++loads;
            // Copied out under the lock and parsed after it is released. The load is counted even
            // when the text turns out to be unreadable.
            text = stored;
        }
        try
        {
            readProjectText(text, model);
        }
        catch (const std::exception&)
        {
            resetProjectToDefaults(model);
        }
    }

    std::mutex mutex;
    // A test may plant a project text here directly; without taking the mutex, do so only while no
    // controller exists.
    std::string stored;
    int saves = 0;
    int forceSaves = 0;
    int loads = 0;
};

struct Msg
{
    std::uint64_t offset = 0;
    int status = 0;
    int cc = 0;
    int value = 0;
};

class ControllerFixture : public ::testing::Test
{
protected:
    // Releases the controller while the members of a derived fixture are still alive; they are
    // destroyed before this class's own.
    void TearDown() override { controller.reset(); }

    Controller& build(bool standalone, TickSource ticks = TickSource::manual)
    {
        // Without this the old controller would live until the new one is constructed, and both
        // would use the same devices and store at once. References obtained from the earlier
        // controller are invalid from here on.
        controller.reset();
        ControllerServices services;
        services.midiDevices = devices;
        services.projectStore = store;
        services.messageThread = messageThread;
        services.ticks = ticks;
        controller = std::make_unique<Controller>(standalone, services);
        return *controller;
    }

    // This and the accessors below dereference the controller, so build() has to come first.
    DataModel& model() { return controller->getMutableDataModel(); }
    Main& main() { return model().main; }
    ViewModel::MainView& page() { return controller->getMutableViewModel().mainView; }
    // Works on a copy of the list, and the returned pointer keeps the layer alive even if the list
    // changes later. An index past the end throws.
    std::shared_ptr<Layer> layer(std::size_t i) { return main().session.group.layers.copy().at(i); }
    std::shared_ptr<Scene> scene(std::size_t l, std::size_t s) { return layer(l)->scenes.copy().at(s); }

    // The pad as its view operates it.
    void touch(float x, float y)
    {
        auto& pad = page().xyView;
        // The position is written before the hit, so whatever reacts to the hit finds the new
        // point. A second touch() without lift() is a move: the hit is not set again.
        pad.touchX.set(x);
        pad.touchY.set(y);
        if (!pad.touchHit.get())
            pad.touchHit.set(true);
    }
    void lift() { page().xyView.touchHit.set(false); }

    std::vector<Msg> block(std::uint64_t samples = 512)
    {
        Tessvar::BusReference in;
        Tessvar::BusReference out;
        controller->process(in, out, samples);
        std::vector<Tessvar::TimedRawMIDIData> list;
        controller->processRawMIDIOutput(list);
        std::vector<Msg> msgs;
        // Expects at least three bytes in each message; at() throws on a shorter one instead of
        // reading past its end.
        for (const auto& m : list)
            msgs.push_back({ m.sampleOffset, m.bytes.at(0), m.bytes.at(1), m.bytes.at(2) });
        return msgs;
    }

    // Every active scene of every layer: is any still fading?
    bool anyFadeRunning()
    {
        for (const auto& l : main().session.group.layers.copy())
            for (const auto& s : l->activeScenes.copy())
            {
                const auto state = static_cast<TransitionState>(s->transitionState.get());
                if (state == TransitionState::fadeIn || state == TransitionState::fadeOut)
                    return true;
            }
        return false;
    }

    // A project text with `layers` layers of `scenes` scenes, built on a scratch model.
    static std::string projectText(std::size_t layers, std::size_t scenes,
                                   const std::function<void(DataModel&)>& shape = nullptr)
    {
        DataModel scratch;
        std::vector<std::shared_ptr<Layer>> list;
        for (std::size_t l = 0; l < layers; ++l)
        {
            auto layer = std::make_shared<Layer>();
            // Starts at 1 because a new Layer already has one scene: asking for 3 adds 2, and
            // asking for 0 still gives 1.
            for (std::size_t s = 1; s < scenes; ++s)
                layer->scenes.value.push_back(std::make_shared<Scene>());
            list.push_back(layer);
        }
        scratch.main.session.group.layers.swapIn(list);
        // Runs once the layers are in place, so the callback can reach them by index.
        if (shape)
            shape(scratch);
        return projectToText(scratch);
    }

    std::shared_ptr<OvfTest::FakeMIDIDeviceSystem> devices = std::make_shared<OvfTest::FakeMIDIDeviceSystem>();
    std::shared_ptr<MemoryProjectStore> store = std::make_shared<MemoryProjectStore>();
    std::shared_ptr<OvfTest::ManualMessageThread> messageThread = std::make_shared<OvfTest::ManualMessageThread>();
    // Declared last, hence destroyed before the services it was given.
    std::unique_ptr<Controller> controller;
};

} // namespace ControllerTest
