// The plug-in's processBlock over the engine benchmark's cases: what the processor adds to
// the whole Controller (Controller/process) and to the engine alone (Engine/process) per
// block of 512 samples: the bus records over the host's two channels, the collection of the
// messages and their copy into the host's MIDI buffer.

#include "bench/ProcessingBench.h"

#include "hosts/vst3/JCommonProcessor.h"

#include <juce_events/juce_events.h>

namespace
{
using namespace ProcessingBench;

// The benchmark's projects are no one's to keep: never into the settings store.
class NoStore final : public IProjectStore
{
public:
    void save(DataModel&) override {}
    void forceSave(DataModel&) override {}
    void load(DataModel&) override {}
};

void pluginProcessBlock(benchmark::State& state)
{
    const auto layerCount = static_cast<std::size_t>(state.range(0));
    const bool moving = state.range(3) != 0;

    // This thread is the message thread, as the host's is.
    juce::ScopedJuceInitialiser_GUI juce;
    ControllerServices services;
    services.ticks = TickSource::manual;
    services.projectStore = std::make_shared<NoStore>();
    CommonProcessor processor(services);
    processor.prepareToPlay(sampleRate, int(blockSize));
    auto& main = processor.getController().getMutableDataModel().main;

    auto layers = makeLayers(layerCount, std::uint64_t(state.range(2)), moving);
    main.session.group.layers.swapIn(layers);
    main.session.group.layers.action.perform();
    main.currentScene.action.perform();
    activateScenes(main, std::size_t(state.range(1)));

    juce::AudioBuffer<float> buffer(2, int(blockSize));
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    runBlocksWith(state, main, layerCount, moving, [&] {
        midi.clear();
        processor.processBlock(buffer, midi);
        return std::size_t(midi.getNumEvents());
    });
}
} // namespace

BENCHMARK(pluginProcessBlock)->Name("Plugin/processBlock")->Apply(processingCases);
