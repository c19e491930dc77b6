// What the engine and the Controller benchmarks share: the project they play and the
// measured loop of 512-sample blocks as a host runs it (process, then collect the messages).
// Counters (wall time): nanoseconds per sample and layer, the share of one core's real time
// at 44.1 kHz in percent, and messages per block.
#pragma once

#include "app/model/DataModel.h"
#include "extras/IAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace ProcessingBench
{
using namespace orvalund;

constexpr std::uint64_t blockSize = 512;
constexpr double sampleRate = 44100.0;

// Args of every processing benchmark: layers, active scenes (1 or 2), hold mode (0 off,
// 2 loop), moving (0 or 1). The 256 and 1024 layer rows show whether the cost grows with
// the layer count alone.
// A fixed number of blocks when OVF_BENCH_BLOCKS is set, for instruction counts that do not
// depend on the timing.
inline void fixedBlocksIfAsked(benchmark::internal::Benchmark* b)
{
    if (const char* blocks = std::getenv("OVF_BENCH_BLOCKS"))
        b->Iterations(std::atoll(blocks));
}

inline void processingCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({ "layers", "scenes", "hold", "moving" })
        ->ArgsProduct({ { 1, 4, 16, 64, 256, 1024 }, { 1, 2 }, { 0, 2 }, { 0, 1 } });
    fixedBlocksIfAsked(b);
}

inline std::vector<float> recording(bool moving, float phase)
{
    if (!moving)
        return { 0.5f };
    std::vector<float> values(60);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = 0.5f + 0.5f * std::sin(phase + float(i) * 0.1f);
    return values;
}

// Layers of two scenes each, every scene with a recording in the given hold mode.
inline std::vector<std::shared_ptr<Layer>> makeLayers(std::size_t layerCount, std::uint64_t holdMode, bool moving)
{
    std::vector<std::shared_ptr<Layer>> layers;
    for (std::size_t l = 0; l < layerCount; ++l)
    {
        auto layer = std::make_shared<Layer>();
        layer->scenes.value.push_back(std::make_shared<Scene>());
        for (std::size_t s = 0; s < 2; ++s)
        {
            auto& scene = *layer->scenes.value[s];
            scene.holdMode.set(holdMode);
            scene.automationData.automation_X.set(recording(moving, float(l + s)));
            scene.automationData.automation_Y.set(recording(moving, float(l + s) + 1.0f));
        }
        layers.push_back(layer);
    }
    return layers;
}

// The chosen number of scenes of every layer, all on and playing: no fade ends during the run.
inline void activateScenes(Main& main, std::size_t activeScenes)
{
    for (const auto& layer : main.session.group.layers.copy())
    {
        auto scenes = layer->scenes.copy();
        for (const auto& scene : scenes)
            scene->automationData.settings.play.value = true;
        scenes.resize(activeScenes);
        for (const auto& scene : scenes)
            scene->transitionState.value = static_cast<std::uint64_t>(TransitionState::on);
        layer->activeScenes.swapIn(scenes);
        layer->activeScenes.action.perform();
    }
}

// The measured loop around `processBlock`, a callable that processes one block of blockSize
// samples and returns how many messages it produced.
template <typename ProcessBlock>
void runBlocksWith(benchmark::State& state, Main& main, std::size_t layerCount, bool moving, ProcessBlock processBlock)
{
    std::size_t sent = 0;
    std::uint64_t block = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        if (moving)
        {
            // The performer moves: a new touch point every block.
            main.controls.touchX.value = 0.5f + 0.5f * std::sin(float(block) * 0.05f);
            main.controls.touchY.value = 0.5f + 0.5f * std::cos(float(block) * 0.05f);
        }
        sent += processBlock();
        ++block;
    }

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double blocks = double(block == 0 ? 1 : block);
    state.counters["ns_per_sample_layer"] = seconds * 1e9 / (blocks * double(blockSize * layerCount));
    state.counters["rt_percent"] = 100.0 * seconds / (blocks * double(blockSize) / sampleRate);
    state.counters["msgs_per_block"] = double(sent) / blocks;
}

// Not inlined, so that a profiler can count the measured loop alone
// (valgrind --tool=callgrind --toggle-collect='ProcessingBench::runBlocks*').
[[gnu::noinline]] inline void runBlocks(benchmark::State& state, Tessvar::IAudioProcessor& processor, Main& main,
                                        std::size_t layerCount, bool moving)
{
    Tessvar::BusReference in;
    Tessvar::BusReference out;
    std::vector<Tessvar::TimedRawMIDIData> messages;
    runBlocksWith(state, main, layerCount, moving, [&] {
        processor.process(in, out, blockSize);
        processor.processRawMIDIOutput(messages);
        return messages.size();
    });
}

} // namespace ProcessingBench
