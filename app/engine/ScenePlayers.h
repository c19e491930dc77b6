#pragma once

// The engine's per-sample objects below the layer player: the base loop shared by the
// processing classes, the player of one scene's recorded motion, and the recorder that
// serves the current scene from the pad.

#include "app/engine/ControllerData.h"
#include "app/model/DataModel.h"
#include "extras/IAudioProcessor.h"
#include "framework/core/AutomationRecorder.h"

#include <cstdint>
#include <memory>

namespace orvalund
{

// Samples per control frame of the layer players and the scene recorder.
inline constexpr std::uint64_t engineFrameInterval = 440;

class CommonProcessingClass : public Tessvar::IAudioProcessor
{
public:
    explicit CommonProcessingClass(ControllerData& data);

    void reset() override {}
    // Turns a control frequency of 0 into 60, then derives the frame length from it.
    void prepare(const std::uint64_t& sampleRate, const std::uint64_t& blockSize) override;
    // The base loop: sampleTick for every sample of the block.
    void process(const Tessvar::BusReference& in, Tessvar::BusReference& out, std::uint64_t numSamples) override;
    void processRawMIDIOutput(std::vector<Tessvar::TimedRawMIDIData>&) override {}

    virtual void sampleTick(const unsigned long long& sampleIndex) = 0;
    virtual void frameTick() {}

    ControllerData& data;
    std::uint64_t sampleCounter = 0;
    std::uint64_t frameInterval = engineFrameInterval;
};

// Stores 60 into a control frequency of 0 (without its action); returns the frequency in use.
std::uint64_t ensureControlFrequency(DataModel& model);

// Performs data.engineInputChanged, unless on the processing thread: the engine's own writes
// must not wake it, and the processing side takes no lock for it.
void announceEngineInputChange(ControllerData& data);

// Plays one scene of one layer: its X and Y motion under the scene's playback settings, and
// the recorded motion of the settings' start, end and speed.
class SingleScenePlayer final
{
public:
    explicit SingleScenePlayer(std::shared_ptr<Scene> scene);

    SingleScenePlayer(const SingleScenePlayer&) = delete;
    SingleScenePlayer& operator=(const SingleScenePlayer&) = delete;

    void sampleTick(const unsigned long long& sampleIndex);
    // Samples before the one on which the recorders step next, and the counting of up to that
    // many samples at once: the samples between steps do nothing else.
    std::uint64_t samplesBeforeStep() const { return Vantaform::automationStepDivider - 1 - samplesSinceStep; }
    void skipSamples(std::uint64_t samples) { samplesSinceStep += samples; }
    // Whether outX and outY hold played values: not before the first step that finds
    // something recorded.
    bool hasPlayed() const
    {
        return playerX.hasPlayed.load(std::memory_order_relaxed) || playerY.hasPlayed.load(std::memory_order_relaxed);
    }
    // Whether its steps would change something: it plays a recorded motion, or a recorded
    // start, end or speed records or plays.
    bool isMoving();

    std::shared_ptr<Scene> scene;
    // Never set: the two recorders below only hold the scene's recordings for the players.
    Vantaform::AtomicBoolValue recordEnable { false };
    Vantaform::AutomationRecorderOnly recorderX;
    Vantaform::AutomationRecorderOnly recorderY;
    Vantaform::ExtendedAutomationPlayer playerX;
    Vantaform::ExtendedAutomationPlayer playerY;
    Vantaform::AtomicFloatValue outX { 0.0f };
    Vantaform::AtomicFloatValue outY { 0.0f };
    Vantaform::AutomationRecorder motionStart;
    Vantaform::AutomationRecorder motionEnd;
    Vantaform::AutomationRecorder motionSpeed;
    // Last: it must leave the trigger's action before the recorders it resets are destroyed.
    Vantaform::SubscribeWithoutUpdateToActionFunction action_triggerAutomations;

private:
    // Samples since the five recorders' last step (see sampleTick).
    std::uint64_t samplesSinceStep = 0;
};

// Serves the current scene of the current layer: records the touch in the hold modes loop
// and once, switches the scene's playback, and writes the played position back to the touch.
class SingleSceneRecorder final : public CommonProcessingClass
{
public:
    // `scene` must not be null; a null `layer` only stops the write-back of the position.
    SingleSceneRecorder(ControllerData& data, std::shared_ptr<Scene> scene, std::shared_ptr<Layer> layer);

    // The base loop, with the step called directly rather than through the virtual table.
    void process(const Tessvar::BusReference& in, Tessvar::BusReference& out, std::uint64_t numSamples) override;
    void sampleTick(const unsigned long long& sampleIndex) override;

    std::shared_ptr<Scene> scene;
    std::shared_ptr<Layer> layer;
    Vantaform::AutomationRecorderOnly recorderX;
    Vantaform::AutomationRecorderOnly recorderY;
    // The current layer's MIDI settings, which its editor changes, announced to the engine.
    Vantaform::ActionFunction announceLayerEdits;

private:
    enum : std::uint64_t
    {
        loopMode = 2,
        onceMode = 3
    };

    // The part of a sample in the hold modes loop and once, kept out of the light per-sample
    // check of the others.
    [[gnu::noinline]] void _recordAndPlay(std::uint64_t holdMode);

    // Samples since the two recorders' last step (see SingleScenePlayer::sampleTick).
    std::uint64_t samplesSinceStep = 0;
};

} // namespace orvalund
