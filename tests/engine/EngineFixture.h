#pragma once

// A controller data record with an automation controller over it, and helpers to shape the
// project and to read what a block produced.

#include "app/engine/AutomationController.h"
#include "app/engine/ControllerData.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

namespace EngineTest
{

using namespace orvalund;

struct Msg
{
    std::uint64_t offset = 0;
    int status = 0;
    int cc = 0;
    int value = 0;

    bool operator==(const Msg&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Msg& m)
{
    return os << "{" << m.offset << ", 0x" << std::hex << m.status << std::dec << ", " << m.cc << ", " << m.value
              << "}";
}

inline std::vector<Msg> toMsgs(const std::vector<Tessvar::TimedRawMIDIData>& list, std::uint64_t offsetBase = 0)
{
    std::vector<Msg> out;
    for (const auto& r : list)
        out.push_back({ offsetBase + r.sampleOffset, r.bytes.at(0), r.bytes.at(1), r.bytes.at(2) });
    return out;
}

class Engine
{
public:
    explicit Engine(bool standalone = false, std::shared_ptr<Tessvar::IMIDIDeviceSystem> devices = nullptr)
        : data(devices != nullptr ? std::make_unique<ControllerData>(standalone, devices)
                                  : std::make_unique<ControllerData>(standalone))
    {
        model().isStandalone.value = standalone;
    }

    ~Engine() { engine.reset(); }

    DataModel& model() { return data->dataModel; }
    Main& main() { return data->dataModel.main; }
    Controls& touch() { return data->dataModel.main.controls; }

    std::vector<std::shared_ptr<Layer>> layers() { return main().session.group.layers.copy(); }
    std::shared_ptr<Layer> layer(std::size_t i) { return layers().at(i); }
    std::shared_ptr<Scene> scene(std::size_t layerIndex, std::size_t sceneIndex)
    {
        return layer(layerIndex)->scenes.copy().at(sceneIndex);
    }

    static std::shared_ptr<Layer> makeLayer(std::size_t scenes)
    {
        auto layer = std::make_shared<Layer>();
        for (std::size_t i = 1; i < scenes; ++i)
            layer->scenes.value.push_back(std::make_shared<Scene>());
        return layer;
    }

    // Replaces the project's layers by `count` fresh ones with `scenes` scenes each; once the
    // engine runs, the list's action is performed as the user interface does.
    void setLayers(std::size_t count, std::size_t scenes)
    {
        std::vector<std::shared_ptr<Layer>> list;
        for (std::size_t i = 0; i < count; ++i)
            list.push_back(makeLayer(scenes));
        main().session.group.layers.swapIn(list);
        if (engine != nullptr)
            main().session.group.layers.action.perform();
    }

    void start() { engine = std::make_unique<AutomationController>(*data); }

    // What the Controller does at the end of its construction: every running fade is done.
    void finishFades()
    {
        auto& layersList = main().session.group.layers;
        std::lock_guard<std::mutex> lock(layersList.mutex);
        for (const auto& l : layersList.value)
        {
            std::lock_guard<std::mutex> activeLock(l->activeScenes.mutex);
            for (const auto& s : l->activeScenes.value)
            {
                const auto state = static_cast<TransitionState>(s->transitionState.get());
                if (state == TransitionState::fadeIn)
                    s->transitionState.value.store(static_cast<std::uint64_t>(TransitionState::on));
                else if (state == TransitionState::fadeOut)
                    s->transitionState.value.store(static_cast<std::uint64_t>(TransitionState::off));
                else
                    continue;
                s->transitionProgress.set(0.0f);
            }
        }
    }

    void run(std::uint64_t samples)
    {
        Tessvar::BusReference in;
        Tessvar::BusReference out;
        engine->process(in, out, samples);
    }

    std::vector<Msg> collect(std::uint64_t offsetBase = 0)
    {
        std::vector<Tessvar::TimedRawMIDIData> list;
        engine->processRawMIDIOutput(list);
        return toMsgs(list, offsetBase);
    }

    // One block through the plug-in path: process, then collect.
    std::vector<Msg> block(std::uint64_t samples = 512)
    {
        run(samples);
        return collect();
    }

    // Blocks of 512 until at least `samples` have run; offsets count from the first of them.
    std::vector<Msg> blocks(std::uint64_t samples)
    {
        std::vector<Msg> all;
        for (std::uint64_t done = 0; done < samples; done += 512)
        {
            run(512);
            for (const auto& m : collect(done))
                all.push_back(m);
        }
        return all;
    }

    std::size_t playerCount()
    {
        std::lock_guard<std::mutex> lock(engine->layerPlayersMutex);
        return engine->layerPlayers.size();
    }

    std::unique_ptr<ControllerData> data;
    std::unique_ptr<AutomationController> engine;
};

inline TransitionState stateOf(const Scene& s)
{
    return static_cast<TransitionState>(s.transitionState.get());
}

} // namespace EngineTest
