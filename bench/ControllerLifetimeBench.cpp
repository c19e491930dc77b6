// What a host and the performer wait for on the message thread: building and destroying a
// whole Controller (hosts build plug-in instances just to scan them), and one scene change,
// which rebuilds every editor. Real timers run, as in the deliverables, so the figures include
// every wait for a timer thread to leave. Wall time per iteration.

#include "app/engine/Controller.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using namespace orvalund;

// Keeps nothing: the application's build and save paths run without touching a real store.
class DiscardingProjectStore final : public IProjectStore
{
public:
    void save(DataModel&) override {}
    void forceSave(DataModel&) override {}
    void load(DataModel&) override {}
};

ControllerServices timedServices()
{
    ControllerServices services;
    services.projectStore = std::make_shared<DiscardingProjectStore>();
    services.ticks = TickSource::timer;
    return services;
}

void controllerBuildAndDestroy(benchmark::State& state)
{
    const bool standalone = state.range(0) != 0;
    for (auto _ : state)
    {
        auto controller = std::make_unique<Controller>(standalone, timedServices());
        benchmark::DoNotOptimize(controller.get());
        controller.reset();
    }
}

void controllerSceneChange(benchmark::State& state)
{
    const bool standalone = state.range(0) != 0;
    Controller controller(standalone, timedServices());
    auto& page = controller.getMutableViewModel().mainView;
    auto& main = controller.getMutableDataModel().main;
    // Two scenes to step between; "+" and "-" select them as the performer does.
    page.sceneInsertButton.up.perform();
    for (auto _ : state)
    {
        if (main.currentScene.get() == 0)
            page.scenePlusButton.down.perform();
        else
            page.sceneMinusButton.down.perform();
    }
}
} // namespace

BENCHMARK(controllerBuildAndDestroy)
    ->Name("Controller/buildAndDestroy")
    ->ArgName("standalone")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(controllerSceneChange)
    ->Name("Controller/sceneChange")
    ->ArgName("standalone")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
