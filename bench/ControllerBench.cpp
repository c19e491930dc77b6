// The engine benchmark's cases run through the whole Controller (plug-in instance, every UI
// controller attached, timers driven by hand so that no refresh thread competes): what the
// attached controllers add to a processed block of 512 samples. Counters as in
// Engine/process.

#include "app/engine/Controller.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace orvalund;

constexpr std::uint64_t blockSize = 512;
constexpr double sampleRate = 44100.0;

std::vector<float> recording(bool moving, float phase)
{
    if (!moving)
        return { 0.5f };
    std::vector<float> values(60);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = 0.5f + 0.5f * std::sin(phase + float(i) * 0.1f);
    return values;
}

// Args: layers, active scenes (1 or 2), hold mode (0 off, 2 loop), moving (0 or 1).
void controllerProcess(benchmark::State& state)
{
    const auto layerCount = static_cast<std::size_t>(state.range(0));
    const auto activeScenes = static_cast<std::size_t>(state.range(1));
    const auto holdMode = static_cast<std::uint64_t>(state.range(2));
    const bool moving = state.range(3) != 0;

    ControllerServices services;
    services.ticks = TickSource::manual;
    Controller controller(false, services);
    controller.prepare(44100, blockSize);
    auto& main = controller.getMutableDataModel().main;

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
    // As a loaded project does: the editors, the engine's players and its recorder follow the
    // new list.
    main.session.group.layers.swapIn(layers);
    main.session.group.layers.action.perform();
    main.currentScene.action.perform();

    for (const auto& layer : main.session.group.layers.copy())
    {
        // The chosen number of scenes, all on and playing: no fade ends during the run.
        auto scenes = layer->scenes.copy();
        for (const auto& scene : scenes)
            scene->automationData.settings.play.value = true;
        scenes.resize(activeScenes);
        for (const auto& scene : scenes)
            scene->transitionState.value = static_cast<std::uint64_t>(TransitionState::on);
        layer->activeScenes.swapIn(scenes);
        layer->activeScenes.action.perform();
    }

    Tessvar::BusReference in;
    Tessvar::BusReference out;
    std::vector<Tessvar::TimedRawMIDIData> messages;
    std::size_t sent = 0;
    std::uint64_t block = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        if (moving)
        {
            main.controls.touchX.value = 0.5f + 0.5f * std::sin(float(block) * 0.05f);
            main.controls.touchY.value = 0.5f + 0.5f * std::cos(float(block) * 0.05f);
        }
        controller.process(in, out, blockSize);
        controller.processRawMIDIOutput(messages);
        sent += messages.size();
        ++block;
    }

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double blocks = double(block == 0 ? 1 : block);
    state.counters["ns_per_sample_layer"] = seconds * 1e9 / (blocks * double(blockSize * layerCount));
    state.counters["rt_percent"] = 100.0 * seconds / (blocks * double(blockSize) / sampleRate);
    state.counters["msgs_per_block"] = double(sent) / blocks;
}
} // namespace

BENCHMARK(controllerProcess)
    ->Name("Controller/process")
    ->ArgNames({ "layers", "scenes", "hold", "moving" })
    ->ArgsProduct({ { 1, 4, 16, 64 }, { 1, 2 }, { 0, 2 }, { 0, 1 } });
