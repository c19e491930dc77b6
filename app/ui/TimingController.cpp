/*
 * Turns taps into a tempo and keeps the timing controls in step with the session and the scene. A
 * tap enters through tapAction, is counted under captionMutex, and from the fourth on its tempo is
 * copied into the session. Slider positions are fractions of the slider's range, converted by one
 * pair of helpers in both directions. Changes of session or scene values come back through
 * subscribed functions that rewrite slider, captions and enabled states. The tap's timer runs on a
 * thread of its own, so caption writes are handed to the message thread where there is one.
 */
#include "app/ui/TimingController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvalund
{

namespace
{
constexpr int tickIntervalMs = 33;
constexpr float minimumTapTempo = 30.0f;
constexpr float maximumTapTempo = 480.0f;

// Inverse of placeSlider: on a range of 20 to 220, position 0.5 gives 200 * 0.5 + 20 = 120. An
// empty range gives its minimum.
float sliderValue(const Vantaform::ViewModel::Slider& slider)
{
    return (slider.maximum - slider.minimum) * slider.position + slider.minimum;
}

// Unclamped: a tempo outside the range puts the slider below 0 or above 1.
void placeSlider(Vantaform::ViewModel::Slider& slider, float value)
{
    const float range = slider.maximum - slider.minimum;
    // An empty range would divide by zero; the slider then keeps its position and no update is
    // performed.
    if (range == 0.0f)
        return;
    slider.position = (value - slider.minimum) / range;
    slider.update.perform();
}

// A whole number as text, for any double (nothing here may convert out of range).
std::string wholeText(double v)
{
    // The callers pass float values, at most 39 digits and a sign, so 64 characters hold them.
    // They floor first because "%.0f" rounds: 97.9 would otherwise read 98.
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.0f", v);
    return buffer;
}
} // namespace

TempoTap::TempoTap(TickSource ticks) : update_tapAction(tapAction, [this] { _tap(); })
{
    // Room for the intervals of nine taps, so an ordinary count does not allocate while the lock
    // is held.
    intervalTempos.reserve(8);
    if (ticks == TickSource::timer)
        tickTimer.setSignalled([this] { _timerTick(); }, tickIntervalMs);
}

TempoTap::~TempoTap()
{
    // The tick uses the count, the intervals and the mutex: its thread must have left
    // before any of them goes.
    tickTimer.stop();
}

std::string TempoTap::caption()
{
    // The returned copy is made before the lock is released, so the caller's string is never one
    // that a tap or tick is rewriting.
    std::lock_guard<std::mutex> lock(captionMutex);
    return tapCaption;
}

void TempoTap::_tap()
{
    // Both flags are filled under the lock and acted on after it. Listeners of captionChanged take
    // captionMutex themselves, and a std::mutex must not be locked twice by one thread.
    bool tempoChanged = false;
    bool countStarted = false;
    {
        // The whole tap is one step under the lock: a tick in between would otherwise end
        // the count while this tap is still adding to it.
        std::lock_guard<std::mutex> lock(captionMutex);
        ++tapCount;
        countStarted = tapCount == 1;
        if (countStarted)
            countStarting.store(true);
        tapCaption = std::to_string(tapCount);
        if (tapCount > 1)
        {
            // Two taps within one tick leave elapsedMs at 0; raising it to 1 avoids a division by
            // zero. The 2000 ms limit matches the lowest tempo, 60000 / 2000 = 30.
            const float interval = elapsedMs > maxIntervalMs ? maxIntervalMs : std::max(elapsedMs, 1.0f);
            // Fifteen ticks are 495 ms, which gives 60000 / 495, about 121.2 BPM.
            intervalTempos.push_back(std::clamp(60000.0f / interval, minimumTapTempo, maximumTapTempo));
            // The fourth tap brings the third interval. The mean is taken over tempos, not over
            // milliseconds: 495, 495 and 528 ms give 121.2, 121.2 and 113.6, so about 118.7 BPM.
            if (tapCount > 3)
            {
                float sum = 0.0f;
                for (const float t : intervalTempos)
                    sum += t;
                const float mean = sum / static_cast<float>(intervalTempos.size());
                tapTempo.value.exchange(std::clamp(mean, minimumTapTempo, maximumTapTempo));
                tempoChanged = true;
            }
        }
        // Every tap restarts the time, so the next interval is measured from this tap and the
        // pause limit applies to each gap alone.
        elapsedMs = 0.0f;
    }
    // Only a first tap wakes the timer; after that _timerTick signals itself. countStarting is
    // already set here, so the run that answers finds it.
    if (countStarted)
        tickTimer.signal();
    captionChanged.perform();
    if (tempoChanged)
        tapTempo.action.perform();
}

void TempoTap::_timerTick()
{
    // The exchange reads and clears the flag in one step, so exactly one run per count start is
    // skipped.
    if (!countStarting.exchange(false))
        tick();
    bool counting = false;
    {
        // Looked up after tick(), which may just have ended the count; in that case nothing is
        // signalled until the next first tap.
        std::lock_guard<std::mutex> lock(captionMutex);
        counting = tapCount > 0;
    }
    if (counting)
        tickTimer.signal();
}

void TempoTap::tick()
{
    {
        std::lock_guard<std::mutex> lock(captionMutex);
        if (tapCount == 0)
            return;
        elapsedMs += static_cast<float>(tickIntervalMs);
        // Sixty ticks make 1980 ms and the count goes on; the 61st makes 2013 ms and ends it.
        // tapTempo keeps its last value.
        if (elapsedMs <= maxIntervalMs)
            return;
        tapCount = 0;
        elapsedMs = 0.0f;
        intervalTempos.clear();
        tapCaption = "tap";
    }
    captionChanged.perform();
}

std::string TimingController::tempoNumberText(float bpm)
{
    // Digits are cut, not rounded: 97.58 gives 97 and 5 tenths, so "97.5", while 120.04 has 0
    // tenths and reads "120".
    const float whole = std::floor(bpm);
    const float tenths = std::floor((bpm - whole) * 10.0f);
    std::string text = wholeText(whole);
    if (tenths != 0.0f)
    {
        text += '.';
        text += wholeText(tenths);
    }
    return text;
}

TimingController::TimingController(ControllerData& d, std::shared_ptr<Scene> s, std::shared_ptr<Layer> l,
                                   TickSource ticks, std::shared_ptr<IMessageThread> thread)
    : data(d),
      scene(std::move(s)),
      layer(std::move(l)),
      messageThread(std::move(thread)),
      tap(ticks),
      action_sliderStart([this] {
          if (scene == nullptr)
              return;
          scene->automationData.settings.start.set(sliderValue(data.viewModel.mainView.startSlider));
      }),
      action_sliderStartInitial([this] {
          if (scene != nullptr)
              scene->automationData.settings.start.set(0.0f);
      }),
      update_sliderStart([this] {
          if (scene != nullptr)
              placeSlider(data.viewModel.mainView.startSlider, scene->automationData.settings.start.get());
      }),
      action_sliderEnd([this] {
          if (scene != nullptr)
              scene->automationData.settings.end.set(sliderValue(data.viewModel.mainView.endSlider));
      }),
      action_sliderEndInitial([this] {
          if (scene != nullptr)
              scene->automationData.settings.end.set(1.0f);
      }),
      update_sliderEnd([this] {
          if (scene != nullptr)
              placeSlider(data.viewModel.mainView.endSlider, scene->automationData.settings.end.get());
      }),
      action_sliderSpeed([this] {
          if (scene != nullptr)
              scene->baseSpeed.set(sliderValue(data.viewModel.mainView.speedSlider));
      }),
      action_sliderSpeedInitial([this] {
          if (scene != nullptr)
              scene->baseSpeed.set(1.0f);
      }),
      update_sliderSpeed([this] {
          if (scene == nullptr)
              return;
          auto& slider = data.viewModel.mainView.speedSlider;
          const float speed = scene->baseSpeed.get();
          placeSlider(slider, speed);
          const float whole = std::floor(speed);
          char hundredths[64];
          // Two digits with a leading zero: a speed of 1.0625 leaves 6 hundredths and reads
          // "speed: 1.06x", not "1.6x".
          std::snprintf(hundredths, sizeof(hundredths), "%02.0f",
                        static_cast<double>(std::floor((speed - whole) * 100.0f)));
          std::string caption = "speed: ";
          caption += wholeText(whole);
          caption += '.';
          caption += hundredths;
          caption += 'x';
          slider.caption = caption;
      }),
      update_actualSpeed([this] {
          if (scene == nullptr)
              return;
          const float base = scene->baseSpeed.get();
          // With a time base the speed scales by session tempo over initial tempo: 180 over 120 at
          // base 1 gives 1.5.
          const float speed = scene->timeBaseTempo.get()
                                  ? data.dataModel.main.session.tempo.get() / scene->initialTempo.get() * base
                                  : base;
          scene->automationData.settings.speed.set(speed);
      }),
      update_useSceneSettings([this] { _updateUseSceneSettings(); }),
      action_tempoSlider([this] { _tempoSliderToSession(); }),
      update_tempoSlider([this] { _updateTempoSliderValue(); }),
      update_hostTempoValue([this] { _updateTempoSliderValue(); }),
      update_hostTempo([this] { _updateHostTempo(); }),
      action_setInitialTempo([this] { _setInitialTempo(); }),
      update_initialTempo([this] { _updateInitialTempo(); }),
      update_motionStart([] {}),
      update_motionEnd([] {}),
      update_motionSpeed([] {}),
      action_tapButton([this] { tap.tapAction.perform(); }),
      update_tapButtonText([this] { _updateTapButtonText(); }),
      update_tapValue([this] { _tapValueToSession(); })
{
    auto& page = data.viewModel.mainView;
    auto& session = data.dataModel.main.session;

    // _updateUseSceneSettings reads the scene without a null check, so it may be subscribed only
    // inside this block.
    if (scene != nullptr)
    {
        auto& automation = scene->automationData;
        bind_startMotion.emplace(page.startMotionButton.down, automation.enableMotionStart,
                                 page.startMotionButton.toggle);
        bind_endMotion.emplace(page.endMotionButton.down, automation.enableMotionEnd, page.endMotionButton.toggle);
        bind_speedMotion.emplace(page.speedMotionButton.down, automation.enableMotionSpeed,
                                 page.speedMotionButton.toggle);
        bind_timingTrigger.emplace(page.timingTriggerButton.down, automation.timingSettings.trigger,
                                   page.timingTriggerButton.toggle);
        bind_timingPing.emplace(page.timingPingButton.down, automation.timingSettings.ping,
                                page.timingPingButton.toggle);
        bind_timingReverse.emplace(page.timingReverseButton.down, automation.timingSettings.reverse,
                                   page.timingReverseButton.toggle);
        bind_useScene.emplace(page.useSceneButton.down, automation.useSceneAutomationSettings,
                              page.useSceneButton.toggle);
        update_useSceneSettings.subscribeTo(automation.useSceneAutomationSettings.action);
    }

    bind_tempoSlider.emplace(session.tempo, page.tempoSlider);
    // Subscribed without a first run: otherwise building the controller would store the slider's
    // old position as the session tempo.
    action_tempoSlider.subscribeWithoutUpdateTo(page.tempoSlider.afterHit);
    update_tempoSlider.subscribeTo(session.tempo.action);
    update_hostTempoValue.subscribeTo(data.dataModel.hostTempo.action);
    bind_hostTempo.emplace(page.hostTempoButton.down, session.useHostTempo, page.hostTempoButton.toggle);
    update_hostTempo.subscribeTo(session.useHostTempo.action);

    // The two initial-tempo functions also use the scene unchecked. A first run of
    // action_setInitialTempo is left out so that building the controller does not touch the stored
    // tempo.
    if (scene != nullptr)
    {
        action_setInitialTempo.subscribeWithoutUpdateTo(page.xyView.touchHit.action);
        update_initialTempo.subscribeTo(scene->initialTempo.action);
        bind_tempo.emplace(page.tempoButton.down, scene->timeBaseTempo, page.tempoButton.toggle);
    }

    update_motionStart.subscribeTo(page.startSlider.touched.action);
    update_motionEnd.subscribeTo(page.endSlider.touched.action);
    update_motionSpeed.subscribeTo(page.speedSlider.touched.action);
    // A first run here would count as a tap.
    action_tapButton.subscribeWithoutUpdateTo(page.tapButton.down);
    update_tapButtonText.subscribeTo(tap.captionChanged);
    // A first run would overwrite the session tempo with tapTempo's starting 120 before anyone has
    // tapped.
    update_tapValue.subscribeWithoutUpdateTo(tap.tapTempo.action);
}

TimingController::~TimingController()
{
    // A caption write already queued does nothing from here on; one running now is waited for.
    std::lock_guard<std::mutex> lock(liveness->mutex);
    liveness->controller = nullptr;
}

void TimingController::_updateTempoSliderValue()
{
    auto& slider = data.viewModel.mainView.tempoSlider;
    const auto& session = data.dataModel.main.session;
    const float shownTempo = session.useHostTempo.get() ? data.dataModel.hostTempo.get() : session.tempo.get();
    placeSlider(slider, shownTempo);
    // The caption reads the slider back instead of using shownTempo, so it names the same number
    // that _tempoSliderToSession would store.
    slider.caption = tempoNumberText(sliderValue(slider)) + " BPM";
    // placeSlider performed its update before the caption was written, or not at all on an empty
    // range, so it is performed again.
    slider.update.perform();
    slider.enabled.action.perform();
}

void TimingController::_updateUseSceneSettings()
{
    auto& page = data.viewModel.mainView;
    const bool own = !scene->automationData.useSceneAutomationSettings.get();
    // All three flags are set before the first change is performed, so a listener that looks at
    // the other buttons finds them already switched.
    for (auto* button : { &page.timingTriggerButton, &page.timingPingButton, &page.timingReverseButton })
        button->enabled = own;
    for (auto* button : { &page.timingTriggerButton, &page.timingPingButton, &page.timingReverseButton })
        button->enabledChanged.perform();
}

void TimingController::_tempoSliderToSession()
{
    auto& session = data.dataModel.main.session;
    // While the host's tempo is in use the slider shows that one; storing it would lose the
    // session's own tempo.
    if (!session.useHostTempo.get())
        session.tempo.value.exchange(sliderValue(data.viewModel.mainView.tempoSlider));
}

void TimingController::_updateHostTempo()
{
    // Switching the host on or off changes which tempo is shown, so the slider is placed anew
    // before the three controls are enabled or disabled together.
    _updateTempoSliderValue();
    auto& page = data.viewModel.mainView;
    const bool own = !data.dataModel.main.session.useHostTempo.get();
    page.tempoSlider.enabled.value = own;
    page.tapButton.enabled = own;
    page.tempoValueButton.enabled = own;
    page.tempoSlider.enabled.action.perform();
    page.tapButton.enabledChanged.perform();
    page.tempoValueButton.enabledChanged.perform();
}

void TimingController::_setInitialTempo()
{
    // A release finds touchHit false and leaves the stored tempo alone.
    if (data.viewModel.mainView.xyView.touchHit.get())
        scene->initialTempo.value.exchange(data.dataModel.main.session.tempo.get());
}

void TimingController::_updateInitialTempo()
{
    auto& pad = data.viewModel.mainView.xyView;
    std::string text = "tempo: " + tempoNumberText(scene->initialTempo.get()) + " BPM";
    // A loaded project performs the scene's values on the loading thread, which need not be
    // the message thread.
    std::lock_guard<std::mutex> lock(pad.tempoTextMutex);
    // The swap keeps the locked part short. The old text ends up in `text`, which was declared
    // before the lock and is therefore freed after the mutex is released.
    pad.tempoText.swap(text);
}

void TimingController::_updateTapButtonText()
{
    // On the message thread the caption is written at once, so a tap there shows its count without
    // waiting for the queue.
    if (messageThread == nullptr || messageThread->isCurrentThread())
    {
        _writeTapButtonText();
        return;
    }
    // The tick's thread: one queued write shows whatever the caption is when it runs.
    if (tapCaptionQueued.exchange(true))
        return;
    // The queued call shares ownership of the liveness, not of the controller, so the mutex still
    // exists if the controller has gone. Holding it during the write makes the destructor wait.
    messageThread->callAsync([token = liveness] {
        std::lock_guard<std::mutex> lock(token->mutex);
        if (token->controller != nullptr)
            token->controller->_writeTapButtonText();
    });
}

void TimingController::_writeTapButtonText()
{
    // Cleared before the caption is read: a change after the read queues a write of its own.
    tapCaptionQueued.store(false);
    auto& button = data.viewModel.mainView.tapButton;
    {
        // Without a message thread the tick's thread writes here too: the copy is made under
        // the tap's lock so that two writers never overlap and the newest caption stays.
        std::lock_guard<std::mutex> lock(tap.captionMutex);
        button.caption = tap.tapCaption;
    }
    // Performed after the tap's lock is released, so that a listener may ask the tap for its
    // caption.
    button.valueChanged.perform();
}

void TimingController::_tapValueToSession()
{
    // Runs when a count has reached its fourth tap or a later one, so the value copied lies
    // between 30 and 480.
    data.dataModel.main.session.tempo.set(tap.tapTempo.get());
}

} // namespace orvalund
