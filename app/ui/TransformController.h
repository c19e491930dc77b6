#pragma once

#include "app/engine/ControllerData.h"
#include "framework/core/Action.h"
#include "framework/core/AutomationRecorder.h"
#include "framework/core/Binders.h"
#include "framework/core/Values.h"

namespace orvalund
{

// Lets the XY pad move, rotate, scale and flip the played motion while a transform mode is
// chosen, resets the transform on double taps, bakes it into the current scene's recorded
// motion on "apply", and keeps one motion recorder per transform value.
//
// Lock order: a transform recording's mutex is taken alone, except for the pairs emptied
// at the start of a touch, which are taken X before Y and rotate before scale, the order the
// pad's drawing code uses. The scene's X recording goes before its Y recording, and the
// matrix mutex is never held together with a recording's. No action is performed while a
// recording's mutex is held.
class TransformController
{
public:
    explicit TransformController(ControllerData& data);
    ~TransformController() = default;

    TransformController(const TransformController&) = delete;
    TransformController& operator=(const TransformController&) = delete;

    // Advances the six motion recorders by one processed sample: a transform value is
    // recorded while its motion is on and the pad is pressed in its mode, and played back
    // into the value while its motion is on and the pad is released. Call it once per
    // sample from the processing path; it waits only on the recordings' mutexes.
    void processTick();

private:
    Transform& _transform();
    ViewModel::MainView& _mainView();
    ViewModel::XYView& _pad();

    void _switchTransformMode();
    void _updateSwitchTransformMode();
    void _updateDisplayTransform();
    void _drag(bool horizontal);
    void _touchHitFix();
    void _updatePlaySwitches();
    void _resetOnDoubleTap();
    void _resetOnPadDoubleTap();
    void _resetMode(std::uint64_t mode);
    void _resetMove();
    void _resetRotateAndScale();
    void _resetFlip();
    void _applyTransform();
    void _triggerAutomations();

    ControllerData& data;

    Vantaform::AtomicBoolValue recordMove { false };
    Vantaform::AtomicBoolValue recordRotate { false };
    Vantaform::AtomicBoolValue recordScale { false };
    Vantaform::AtomicBoolValue recordFlip { false };
    Vantaform::AtomicBoolValue playMove { false };
    Vantaform::AtomicBoolValue playRotate { false };
    Vantaform::AtomicBoolValue playScale { false };
    Vantaform::AtomicBoolValue playFlip { false };

    Vantaform::AutomationRecorder recorderMoveX;
    Vantaform::AutomationRecorder recorderMoveY;
    Vantaform::AutomationRecorder recorderRotate;
    Vantaform::AutomationRecorder recorderScale;
    Vantaform::AutomationRecorder recorderFlipX;
    Vantaform::AutomationRecorder recorderFlipY;

    Vantaform::SubscribeWithoutUpdateToActionFunction action_switchTransformMode;
    Vantaform::SubscribeActionFunction update_switchTransformMode;
    Vantaform::Bind_ToggleButtonAtomic bind_keepCenter;
    Vantaform::SubscribeActionFunction update_displayTransform;
    Vantaform::Bind_ToggleButtonAtomic bind_moveMotion;
    Vantaform::Bind_ToggleButtonAtomic bind_rotateMotion;
    Vantaform::Bind_ToggleButtonAtomic bind_scaleMotion;
    Vantaform::Bind_ToggleButtonAtomic bind_flipMotion;
    Vantaform::SubscribeWithoutUpdateToActionFunction bind_touchX;
    Vantaform::SubscribeWithoutUpdateToActionFunction bind_touchY;
    Vantaform::SubscribeWithoutUpdateToActionFunction bind_touchHitFix;
    Vantaform::SubscribeWithoutUpdateToActionFunction action_resetOnDoubleTap;
    Vantaform::SubscribeWithoutUpdateToActionFunction bind_tMove;
    Vantaform::SubscribeWithoutUpdateToActionFunction bind_tScale;
    Vantaform::SubscribeWithoutUpdateToActionFunction bind_tRotate;
    Vantaform::SubscribeWithoutUpdateToActionFunction bind_tFlip;
    Vantaform::SubscribeWithoutUpdateToActionFunction bind_reset;
    Vantaform::SubscribeWithoutUpdateToActionFunction action_applyTransform;
    Vantaform::SubscribeWithoutUpdateToActionFunction action_triggerAutomations;
    Vantaform::SubscribeWithoutUpdateToActionFunction action_triggerAutomations_SmallView;
};

} // namespace orvalund
