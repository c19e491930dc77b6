#include "app/engine/ScenePlayers.h"

#include "app/engine/ProcessingThread.h"

#include <algorithm>
#include <initializer_list>
#include <mutex>

namespace orvalund
{

std::uint64_t ensureControlFrequency(DataModel& model)
{
    std::uint64_t frequency = model.controlFrequency.value.load();
    if (frequency == 0)
    {
        model.controlFrequency.value.exchange(60);
        frequency = 60;
    }
    return frequency;
}

void announceEngineInputChange(ControllerData& data)
{
    if (!isProcessingThread())
        data.engineInputChanged.perform();
}

CommonProcessingClass::CommonProcessingClass(ControllerData& d) : data(d) {}

void CommonProcessingClass::prepare(const std::uint64_t& sampleRate, const std::uint64_t&)
{
    const std::uint64_t frequency = ensureControlFrequency(data.dataModel);
    frameInterval = std::clamp<std::uint64_t>(sampleRate / frequency, 40, 11025);
}

void CommonProcessingClass::process(const Tessvar::BusReference&, Tessvar::BusReference&, std::uint64_t numSamples)
{
    for (std::uint64_t i = 0; i < numSamples; ++i)
    {
        sampleTick(i);
        if (++sampleCounter > frameInterval)
            frameTick();
    }
}

SingleScenePlayer::SingleScenePlayer(std::shared_ptr<Scene> s)
    : scene(std::move(s)),
      recorderX(recordEnable, outX, scene->automationData.automation_X),
      recorderY(recordEnable, outY, scene->automationData.automation_Y),
      playerX(recorderX, scene->automationData.settings),
      playerY(recorderY, scene->automationData.settings),
      motionStart(scene->recordStart, scene->playStart, scene->automationData.settings.start,
                  scene->automationData.automation_start),
      motionEnd(scene->recordEnd, scene->playEnd, scene->automationData.settings.end,
                scene->automationData.automation_end),
      motionSpeed(scene->recordSpeed, scene->playSpeed, scene->automationData.settings.speed,
                  scene->automationData.automation_speed),
      action_triggerAutomations(scene->automationData.settings.trigger.action, [this] {
          // The recorded start, end and speed restart with the triggered scene.
          motionStart.playPosition.store(0);
          motionEnd.playPosition.store(0);
          motionSpeed.playPosition.store(0);
      })
{
}

namespace
{
bool hasRecording(Vantaform::FloatVectorValue& recording)
{
    std::lock_guard<std::mutex> lock(recording.mutex);
    return !recording.value.empty();
}

bool isMotionMoving(Vantaform::AutomationRecorder& motion)
{
    return motion.recordEnable.get() || (motion.playEnable.get() && hasRecording(motion.data));
}
} // namespace

bool SingleScenePlayer::isMoving()
{
    auto& automation = scene->automationData;
    // The players step only while playing, and an empty recording plays nothing.
    if (automation.settings.play.get() &&
        (hasRecording(automation.automation_X) || hasRecording(automation.automation_Y)))
        return true;
    return isMotionMoving(motionStart) || isMotionMoving(motionEnd) || isMotionMoving(motionSpeed);
}

void SingleScenePlayer::sampleTick(const unsigned long long&)
{
    // The five recorders are built together and ticked on every sample, and only their own
    // ticks move their counters, so they all step on the same sample. The samples between
    // steps are counted here once instead of five times in five objects; before a step each
    // counter is brought to where its own counting would have left it.
    if (++samplesSinceStep < Vantaform::automationStepDivider)
        return;
    samplesSinceStep = 0;
    constexpr std::uint64_t lastBeforeStep = Vantaform::automationStepDivider - 1;
    for (auto* counter : { &playerX.tickCount, &playerY.tickCount, &motionStart.tickCount, &motionSpeed.tickCount,
                           &motionEnd.tickCount })
        counter->store(lastBeforeStep, std::memory_order_relaxed);

    playerX.processTick();
    playerY.processTick();
    motionStart.processTick();
    motionSpeed.processTick();
    motionEnd.processTick();
}

SingleSceneRecorder::SingleSceneRecorder(ControllerData& d, std::shared_ptr<Scene> s, std::shared_ptr<Layer> l)
    : CommonProcessingClass(d),
      scene(std::move(s)),
      layer(std::move(l)),
      recorderX(d.dataModel.main.recording, d.dataModel.main.controls.touchX, scene->automationData.automation_X),
      recorderY(d.dataModel.main.recording, d.dataModel.main.controls.touchY, scene->automationData.automation_Y),
      announceLayerEdits([&d] { announceEngineInputChange(d); })
{
    if (layer == nullptr)
        return;
    // Channel, controller number and range share one action per output; the overrides have
    // their own.
    for (SingleControl* control : { &layer->x, &layer->y, &layer->hit })
        for (Vantaform::Action* action :
             { &control->action, &control->override_channel.action, &control->override_cc.action,
               &control->override_min.action, &control->override_max.action })
            announceLayerEdits.subscribeWithoutUpdateTo(*action);
    announceLayerEdits.subscribeWithoutUpdateTo(layer->commonChannel.action);
    announceLayerEdits.subscribeWithoutUpdateTo(layer->override_commonChannel.action);
}

namespace
{
// Stores and announces a value only when it changes.
void storeIfChanged(Vantaform::AtomicFloatValue& target, float v)
{
    if (target.value.load() != v)
    {
        target.value.exchange(v);
        target.action.perform();
    }
}
} // namespace

void SingleSceneRecorder::process(const Tessvar::BusReference&, Tessvar::BusReference&, std::uint64_t numSamples)
{
    for (std::uint64_t i = 0; i < numSamples; ++i)
        SingleSceneRecorder::sampleTick(i);
    // The base loop's frameTick does nothing for the recorder.
    sampleCounter += numSamples;
}

void SingleSceneRecorder::sampleTick(const unsigned long long&)
{
    const std::uint64_t holdMode = scene->holdMode.get();
    // Stored only when it differs, rather than rewritten with the same value on every sample.
    const bool loop = holdMode == loopMode;
    auto& loopSwitch = scene->automationData.settings.loop;
    if (loopSwitch.value.load() != loop)
        loopSwitch.value.store(loop);
    if (holdMode == loopMode || holdMode == onceMode)
        _recordAndPlay(holdMode);
}

void SingleSceneRecorder::_recordAndPlay(std::uint64_t holdMode)
{
    auto& settings = scene->automationData.settings;
    auto& controls = data.dataModel.main.controls;

    // The two recorders are ticked together and by nothing else: the samples between their
    // steps are counted here, as in SingleScenePlayer::sampleTick.
    if (++samplesSinceStep == Vantaform::automationStepDivider)
    {
        samplesSinceStep = 0;
        constexpr std::uint64_t lastBeforeStep = Vantaform::automationStepDivider - 1;
        recorderX.tickCount.store(lastBeforeStep, std::memory_order_relaxed);
        recorderY.tickCount.store(lastBeforeStep, std::memory_order_relaxed);
        const bool recording = data.dataModel.main.recording.value.load(std::memory_order_relaxed);
        recorderX.processTick();
        recorderY.processTick();
        // The recording is an edit of the project; saving it is the autosave's work.
        if (recording)
        {
            data.recordedSinceSave.store(true, std::memory_order_relaxed);
            data.saveCheck.signal();
        }
    }

    const bool released = controls.touchHit.get() == 0.0f;
    const bool toggle = scene->toggle.get();
    settings.play.set((holdMode == loopMode || toggle) && released);

    if ((released || toggle) && layer != nullptr)
    {
        storeIfChanged(controls.touchX, layer->outputX.get());
        storeIfChanged(controls.touchY, layer->outputY.get());
    }
}

} // namespace orvalund
