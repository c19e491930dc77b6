#pragma once

#include "app/engine/ControllerData.h"
#include "app/ui/IMessageThread.h"
#include "app/ui/TickSource.h"
#include "extras/Timer.h"
#include "framework/core/Action.h"
#include "framework/core/Binders.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvalund
{

// Turns taps into a tempo. Each tap counts; from the fourth tap on the tempo is the mean of
// the intervals since the count began. Time is counted in 33 ms ticks, and a pause of more
// than two seconds starts a new count.
//
// Taps come from the message thread, ticks from the tap's own timer thread; both change the
// count under captionMutex and perform their actions after releasing it.
class TempoTap
{
public:
    explicit TempoTap(TickSource ticks = TickSource::timer);
    ~TempoTap();

    TempoTap(const TempoTap&) = delete;
    TempoTap& operator=(const TempoTap&) = delete;

    // One 33 ms step; the timer calls it while a count is in progress, with TickSource::manual
    // the owner does.
    void tick();

    // The caption as it stands, read under its lock.
    std::string caption();

    // Guards tapCaption, tapCount, elapsedMs and intervalTempos; also held by whoever copies
    // the caption into a view model, so those writes are serialised too.
    std::mutex captionMutex;
    std::string tapCaption { "tap" };
    // Performed after tapCaption changed.
    Vantaform::Action captionChanged;
    // Beats per minute; set and performed from the fourth tap of a count on.
    Vantaform::AtomicFloatValue tapTempo { 120.0f };
    // Performing it is one tap.
    Vantaform::Action tapAction;

private:
    void _tap();
    // The timer's run: a tick, and the next one signalled while the count goes on.
    void _timerTick();

    // Stopped first thing in the destructor, whatever the order of the fields below. Sleeps
    // while no count is in progress.
    Tessvar::Timer tickTimer;
    // Set by a count's first tap: the run that answers it counts no time, so the count's
    // ticks fall a whole interval after that tap.
    std::atomic<bool> countStarting { false };
    std::uint64_t tapCount = 0;
    float elapsedMs = 0.0f;
    const float maxIntervalMs = 2000.0f;
    std::vector<float> intervalTempos;
    Vantaform::SubscribeWithoutUpdateToActionFunction update_tapAction;
};

// Connects the main page's timing panel to the edited scene and the session tempo: the
// panel's direction and trigger switches and its "use scene" switch, the three motion
// switches, the tempo slider with its caption, and the "host", "tempo" and "tap" buttons.
// A touch on the pad that begins stores the session tempo as the scene's initial tempo.
//
// Built by the scene editor for the current scene and layer and destroyed with it. Without a
// scene (an empty project) only the session's controls are connected.
//
// The tap's caption changes on the tap's tick thread too; the page reads it on the message
// thread without a lock, so those changes are written there (`messageThread`; null: where
// they happen).
class TimingController
{
public:
    TimingController(ControllerData& data, std::shared_ptr<Scene> scene, std::shared_ptr<Layer> layer,
                     TickSource ticks = TickSource::timer,
                     std::shared_ptr<IMessageThread> messageThread = getDefaultMessageThread());
    ~TimingController();

    TimingController(const TimingController&) = delete;
    TimingController& operator=(const TimingController&) = delete;

    // Places the tempo slider on the shown tempo (the host's while "host" is on) and
    // captions it.
    void _updateTempoSliderValue();

    // "120", "97.5", "123.4": the whole beats, and the tenths when they are not 0.
    static std::string tempoNumberText(float bpm);

    TempoTap& tempoTap() { return tap; }

private:
    // Set from the start and cleared first thing in the destructor: a caption write queued on
    // the message thread then finds the controller gone.
    struct Liveness
    {
        explicit Liveness(TimingController* c) : controller(c) {}
        std::mutex mutex;
        TimingController* controller;
    };

    void _updateUseSceneSettings();
    void _tempoSliderToSession();
    void _updateHostTempo();
    void _setInitialTempo();
    void _updateInitialTempo();
    void _updateTapButtonText();
    void _writeTapButtonText();
    void _tapValueToSession();

    ControllerData& data;
    std::shared_ptr<Scene> scene;
    std::shared_ptr<Layer> layer;
    const std::shared_ptr<IMessageThread> messageThread;
    const std::shared_ptr<Liveness> liveness = std::make_shared<Liveness>(this);
    // Set while a caption write is queued on the message thread: ticks meanwhile add none.
    std::atomic<bool> tapCaptionQueued { false };
    TempoTap tap;

    // Not connected: no playback speed follows the tempo. Kept with their behaviour for the
    // start, end and speed sliders.
    Vantaform::ActionFunction action_sliderStart;
    Vantaform::ActionFunction action_sliderStartInitial;
    Vantaform::ActionFunction update_sliderStart;
    Vantaform::ActionFunction action_sliderEnd;
    Vantaform::ActionFunction action_sliderEndInitial;
    Vantaform::ActionFunction update_sliderEnd;
    Vantaform::ActionFunction action_sliderSpeed;
    Vantaform::ActionFunction action_sliderSpeedInitial;
    Vantaform::ActionFunction update_sliderSpeed;
    Vantaform::ActionFunction update_actualSpeed;

    // Everything below is connected in the constructor's body, in this order.
    std::optional<Vantaform::Bind_ToggleButtonAtomic> bind_startMotion;
    std::optional<Vantaform::Bind_ToggleButtonAtomic> bind_endMotion;
    std::optional<Vantaform::Bind_ToggleButtonAtomic> bind_speedMotion;
    std::optional<Vantaform::Bind_ToggleButtonAtomic> bind_timingTrigger;
    std::optional<Vantaform::Bind_ToggleButtonAtomic> bind_timingPing;
    std::optional<Vantaform::Bind_ToggleButtonAtomic> bind_timingReverse;
    std::optional<Vantaform::Bind_ToggleButtonAtomic> bind_useScene;
    Vantaform::ActionFunction update_useSceneSettings;
    std::optional<Vantaform::ViewModel::Bind_SliderAtomic> bind_tempoSlider;
    Vantaform::ActionFunction action_tempoSlider;
    Vantaform::ActionFunction update_tempoSlider;
    Vantaform::ActionFunction update_hostTempoValue;
    std::optional<Vantaform::Bind_ToggleButtonAtomic> bind_hostTempo;
    Vantaform::ActionFunction update_hostTempo;
    Vantaform::ActionFunction action_setInitialTempo;
    Vantaform::ActionFunction update_initialTempo;
    std::optional<Vantaform::Bind_ToggleButtonAtomic> bind_tempo;
    Vantaform::ActionFunction update_motionStart;
    Vantaform::ActionFunction update_motionEnd;
    Vantaform::ActionFunction update_motionSpeed;
    Vantaform::ActionFunction action_tapButton;
    Vantaform::ActionFunction update_tapButtonText;
    Vantaform::ActionFunction update_tapValue;
};

} // namespace orvalund
