// The engine's cost per processed block of 512 samples, as a host would run it.

#include "bench/ProcessingBench.h"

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

// Blocks in which every layer fades from one scene to the other over a minute: whenever the
// fades have ended, the other scene is selected (not timed: every layer player is rebuilt).
// Every frame of every player steps every layer's fades, so with more layers a fade ends in
// fewer frames. Counter: nanoseconds per sample and layer.
void engineFading(benchmark::State& state)
{
    const auto layerCount = static_cast<std::size_t>(state.range(0));
    ControllerData data(false);
    auto& main = data.dataModel.main;
    auto layers = makeLayers(layerCount, 2, true);
    for (const auto& layer : layers)
        for (const auto& scene : layer->scenes.value)
            scene->transitionTime.value = 60.0f;
    main.session.group.layers.swapIn(layers);
    AutomationController engine(data);

    Tessvar::BusReference in;
    Tessvar::BusReference out;
    std::vector<Tessvar::TimedRawMIDIData> messages;
    std::size_t fades = 0;
    for (auto _ : state)
    {
        if (!main.hasActiveTransition.get())
        {
            state.PauseTiming();
            main.currentScene.set(1 - main.currentScene.get());
            ++fades;
            state.ResumeTiming();
        }
        engine.process(in, out, blockSize);
        engine.processRawMIDIOutput(messages);
    }
    state.counters["ns_per_sample_layer"] = benchmark::Counter(double(blockSize * layerCount) * 1e-9,
                                                               benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
    state.counters["blocks_per_fade"] = double(state.iterations()) / double(fades == 0 ? 1 : fades);
}
} // namespace

BENCHMARK(engineProcess)->Name("Engine/process")->Apply(processingCases);
BENCHMARK(engineFading)
    ->Name("Engine/fading")
    ->ArgName("layers")
    ->Arg(16)
    ->Arg(64)
    ->Arg(256)
    ->Arg(1024)
    ->Apply(fixedBlocksIfAsked);
