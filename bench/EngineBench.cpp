// The engine's cost per processed block of 512 samples, as a host would run it.

#include "ProcessingBench.h"

#include "app/engine/AutomationController.h"
#include "app/engine/ControllerData.h"

namespace
{
using namespace ProcessingBench;

void engineProcess(benchmark::State& state)
{
    const auto layerCount = static_cast<std::size_t>(state.range(0));
    const bool moving = state.range(3) != 0;

    ControllerData data(false);
    auto& main = data.dataModel.main;
    auto layers = makeLayers(layerCount, std::uint64_t(state.range(2)), moving);
    main.session.group.layers.swapIn(layers);

    AutomationController engine(data);
    activateScenes(main, std::size_t(state.range(1)));
    runBlocks(state, engine, main, layerCount, moving);
}
} // namespace

BENCHMARK(engineProcess)->Name("Engine/process")->Apply(processingCases);
