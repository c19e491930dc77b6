// The engine benchmark's cases run through the whole Controller (plug-in instance, every UI
// controller attached, timers driven by hand so that no refresh thread competes): what the
// attached controllers add to a processed block of 512 samples.

#include "bench/ProcessingBench.h"

#include "app/engine/Controller.h"

namespace
{
using namespace ProcessingBench;

void controllerProcess(benchmark::State& state)
{
    const auto layerCount = static_cast<std::size_t>(state.range(0));
    const bool moving = state.range(3) != 0;

    ControllerServices services;
    services.ticks = TickSource::manual;
    Controller controller(false, services);
    controller.prepare(44100, blockSize);
    auto& main = controller.getMutableDataModel().main;

    // As a loaded project does: the editors, the engine's players and its recorder follow the
    // new list.
    auto layers = makeLayers(layerCount, std::uint64_t(state.range(2)), moving);
    main.session.group.layers.swapIn(layers);
    main.session.group.layers.action.perform();
    main.currentScene.action.perform();

    activateScenes(main, std::size_t(state.range(1)));
    runBlocks(state, controller, main, layerCount, moving);
}
} // namespace

BENCHMARK(controllerProcess)->Name("Controller/process")->Apply(processingCases);
