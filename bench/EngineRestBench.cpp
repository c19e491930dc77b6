// The engine's at-rest test, which the application's engine thread asks after every run of
// blocks (once per block while something moves, once per rest of eight blocks while nothing
// does): its cost per call through the whole Controller, for one layer of one scene and 16
// layers of 8 scenes, at rest (every layer is looked at) and with a loop playing on the last
// layer.

#include "app/engine/Controller.h"
#include "app/model/DataModelJSON.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
using namespace orvalund;

std::string project(std::size_t layerCount, std::size_t sceneCount, bool playing)
{
    DataModel scratch;
    std::vector<std::shared_ptr<Layer>> layers;
    for (std::size_t l = 0; l < layerCount; ++l)
    {
        auto layer = std::make_shared<Layer>();
        for (std::size_t s = 1; s < sceneCount; ++s)
            layer->scenes.value.push_back(std::make_shared<Scene>());
        layers.push_back(layer);
    }
    if (playing)
    {
        auto& scene = *layers.back()->scenes.value.front();
        scene.holdMode.value.store(2);
        scene.automationData.automation_X.value = { 0.1f, 0.5f, 0.9f };
        scene.automationData.automation_Y.value = { 0.1f, 0.5f, 0.9f };
    }
    scratch.main.session.group.layers.swapIn(layers);
    return projectToText(scratch);
}

void engineAtRest(benchmark::State& state)
{
    ControllerServices services;
    services.ticks = TickSource::manual;
    Controller controller(false, services);
    const bool playing = state.range(2) != 0;
    if (!controller.loadFromJSONString(project(std::size_t(state.range(0)), std::size_t(state.range(1)), playing)))
    {
        state.SkipWithError("project not read");
        return;
    }
    controller.prepare(44100, 512);
    Tessvar::BusReference empty;
    std::vector<Tessvar::TimedRawMIDIData> list;
    for (int i = 0; i < 4; ++i)
    {
        controller.process(empty, empty, 512);
        controller.processRawMIDIOutput(list);
    }
    if (controller.isEngineAtRest() == playing)
    {
        state.SkipWithError("not in the state asked for");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(controller.isEngineAtRest());
}
} // namespace

BENCHMARK(engineAtRest)
    ->Name("Engine/atRest")
    ->ArgNames({ "layers", "scenes", "playing" })
    ->Args({ 1, 1, 0 })
    ->Args({ 16, 8, 0 })
    ->Args({ 16, 8, 1 });
