/*
 * Turns presses, drags and double taps on the pad, and the main view's buttons, into changes of
 * the session's transform. The constructor ties the private methods to the actions, so control
 * enters through those or through processTick. A press sets the record flags and empties the old
 * take, drags then store values, and processTick lets the six recorders act on the flags.
 * Recordings are reached under their own mutexes, values and flags without one. Applying writes
 * the matrix into the scene's motion and then returns the transform to neutral.
 */
#include "app/ui/TransformController.h"

#include <algorithm>
#include <cstddef>
#include <mutex>

namespace orvalund
{

namespace
{
// The numbers are both the stored mode and the index of the hit switch entry, so their order must
// match the switch. Rotate and scale share a mode because one drag drives both, horizontally and
// vertically.
enum TransformMode : std::uint64_t
{
    modeOff = 0,
    modeMove = 1,
    modeRotateScale = 2,
    modeFlip = 3
};

// Keeps the capacity: a recorder appending on the processing thread must not allocate.
void empty(FloatVectorValue& recording)
{
    std::lock_guard<std::mutex> lock(recording.mutex);
    recording.value.clear();
}

// Empties two recordings as one step; `first` is locked first.
void emptyPair(FloatVectorValue& first, FloatVectorValue& second)
{
    // Both locks are held across the two clears, so a reader that takes both sees the pair either
    // full or empty.
    std::lock_guard<std::mutex> firstLock(first.mutex);
    std::lock_guard<std::mutex> secondLock(second.mutex);
    first.value.clear();
    second.value.clear();
}

// Stores both values before either action, so a subscriber to the first sees the second already
// neutral. The recordings are emptied and unlocked by then too: the path drawing is a subscriber
// that locks them again, and a std::mutex locked twice on one thread would hang.
void resetPair(AtomicFloatValue& a, AtomicFloatValue& b, float neutral, FloatVectorValue& recordingA,
               FloatVectorValue& recordingB)
{
    a.value.store(neutral);
    b.value.store(neutral);
    empty(recordingA);
    empty(recordingB);
    a.action.perform();
    b.action.perform();
}
} // namespace

// Members are built in the header's order: flags, the recorders that use them, then the
// subscriptions that call into this object. Destruction runs backwards, so the callbacks go before
// what they use; a new subscription belongs at the end. The two recorders of a pair share their
// flags and so start and stop together.
TransformController::TransformController(ControllerData& d)
    : data(d),
      recorderMoveX(recordMove, playMove, _transform().moveX, _transform().automation_MoveX),
      recorderMoveY(recordMove, playMove, _transform().moveY, _transform().automation_MoveY),
      recorderRotate(recordRotate, playRotate, _transform().rotate, _transform().automation_Rotate),
      recorderScale(recordScale, playScale, _transform().scale, _transform().automation_Scale),
      recorderFlipX(recordFlip, playFlip, _transform().flipX, _transform().automation_FlipX),
      recorderFlipY(recordFlip, playFlip, _transform().flipY, _transform().automation_FlipY),
      action_switchTransformMode(_mainView().transformModeSwitch.down, [this] { _switchTransformMode(); }),
      update_switchTransformMode(_transform().mode.action, [this] { _updateSwitchTransformMode(); }),
      bind_keepCenter(_mainView().keepCenterButton.down, _transform().keepCenter, _mainView().keepCenterButton.toggle),
      update_displayTransform(data.dataModel.main.session.displayTransform.action,
                              [this] { _updateDisplayTransform(); }),
      bind_moveMotion(_mainView().moveMotionButton.down, _transform().motionMove, _mainView().moveMotionButton.toggle),
      bind_rotateMotion(_mainView().rotateMotionButton.down, _transform().motionRotate,
                        _mainView().rotateMotionButton.toggle),
      bind_scaleMotion(_mainView().scaleMotionButton.down, _transform().motionScale,
                       _mainView().scaleMotionButton.toggle),
      bind_flipMotion(_mainView().flipMotionButton.down, _transform().motionClip, _mainView().flipMotionButton.toggle),
      bind_touchX(_pad().touchX.action, [this] { _drag(true); }),
      bind_touchY(_pad().touchY.action, [this] { _drag(false); }),
      bind_touchHitFix(_pad().touchHit.action, [this] { _touchHitFix(); }),
      action_resetOnDoubleTap(_mainView().transformModeSwitch.doubleHit, [this] { _resetOnDoubleTap(); }),
      bind_tMove(_mainView().moveMotionButton.toggle.action, [this] { _updatePlaySwitches(); }),
      bind_tScale(_mainView().scaleMotionButton.toggle.action, [this] { _updatePlaySwitches(); }),
      bind_tRotate(_mainView().rotateMotionButton.toggle.action, [this] { _updatePlaySwitches(); }),
      bind_tFlip(_mainView().flipMotionButton.toggle.action, [this] { _updatePlaySwitches(); }),
      bind_reset(_pad().doubleTap, [this] { _resetOnPadDoubleTap(); }),
      action_applyTransform(_mainView().applyButton.down, [this] { _applyTransform(); }),
      action_triggerAutomations(_mainView().triggerButton.down, [this] { _triggerAutomations(); }),
      action_triggerAutomations_SmallView(_mainView().smallTriggerButton.down, [this] { _triggerAutomations(); })
{
}

Transform& TransformController::_transform()
{
    return data.dataModel.main.session.transform;
}

ViewModel::MainView& TransformController::_mainView()
{
    return data.viewModel.mainView;
}

ViewModel::XYView& TransformController::_pad()
{
    return data.viewModel.mainView.xyView;
}

void TransformController::processTick()
{
    recorderMoveX.processTick();
    recorderMoveY.processTick();
    recorderRotate.processTick();
    recorderScale.processTick();
    recorderFlipX.processTick();
    recorderFlipY.processTick();
}

void TransformController::_switchTransformMode()
{
    _transform().mode.set(_mainView().transformModeSwitch.hitIndex);
}

// Runs for mode changes from elsewhere too, such as the apply button or a hidden row, and so keeps
// the switch and the pad in step with the model.
void TransformController::_updateSwitchTransformMode()
{
    const auto mode = _transform().mode.get();
    auto& modeSwitch = _mainView().transformModeSwitch;
    modeSwitch.value = mode;
    modeSwitch.enabledChanged.perform();
    _pad().transformActive.set(mode != modeOff);
}

void TransformController::_updateDisplayTransform()
{
    // A hidden transform row must not leave the pad captured by the transform.
    auto& mode = _transform().mode;
    if (!data.dataModel.main.session.displayTransform.get() && mode.get() != modeOff)
        mode.set(modeOff);
}

// Adds the pad's movement to the value that mode and axis select. The pad must set its delta
// before performing the touch action, because the delta is read here, once per action.
void TransformController::_drag(bool horizontal)
{
    auto& t = _transform();
    if (!_pad().touchHit.get())
        return;
    AtomicFloatValue* target = nullptr;
    switch (t.mode.get())
    {
        case modeMove: target = horizontal ? &t.moveX : &t.moveY; break;
        case modeRotateScale: target = horizontal ? &t.rotate : &t.scale; break;
        case modeFlip: target = horizontal ? &t.flipX : &t.flipY; break;
        default: return;
    }
    const float delta = horizontal ? _pad().deltaX.get() : _pad().deltaY.get();
    // Held within -1 and 1: 0.9 plus 0.25 is stored as 1. The excess is dropped, so dragging back
    // takes effect at once.
    target->value.store(std::clamp(target->get() + delta, -1.0f, 1.0f));
    target->action.perform();
}

// Handles press and release. On release the four record flags turn false and the rest is skipped,
// which leaves the finished take in place.
void TransformController::_touchHitFix()
{
    auto& t = _transform();
    auto& view = _mainView();
    const bool hit = _pad().touchHit.get();
    const auto mode = t.mode.get();

    // A flag needs its motion on, the pad pressed and the matching mode: in mode 2 with scale as
    // the one motion on, recordScale is true and the other three are false.
    recordMove.value.store(view.moveMotionButton.toggle.value && hit && mode == modeMove);
    recordScale.value.store(view.scaleMotionButton.toggle.value && hit && mode == modeRotateScale);
    recordRotate.value.store(view.rotateMotionButton.toggle.value && hit && mode == modeRotateScale);
    recordFlip.value.store(view.flipMotionButton.toggle.value && hit && mode == modeFlip);
    // Only the recorders listen: each begins or ends its take, so a take starts counting from
    // zero and its room is reserved here rather than on the processing thread.
    for (auto* s : { &recordMove, &recordScale, &recordRotate, &recordFlip })
        s->action.perform();

    if (!hit)
        return;

    // A new take in loop or once starts from an untransformed motion.
    const auto scene = data.dataModel.main.getCurrentScenePtr();
    // Above 1 means loop (2) or once (3); off (0) and hold (1) keep the transform as the last drag
    // left it.
    if (scene != nullptr && scene->holdMode.get() > 1)
    {
        _resetMove();
        _resetRotateAndScale();
        _resetFlip();
    }

    if (mode != modeOff)
    {
        // The centre is the origin the matrix works from: the pad's middle, or else the press
        // point, where pressY 0.2 becomes 0.8.
        if (t.keepCenter.get())
        {
            t.centerX.value.store(0.5f);
            t.centerY.value.store(0.5f);
        }
        else
        {
            // The press point is y-down; the centre is in touch coordinates, y up.
            t.centerX.value.store(_pad().pressX.get());
            t.centerY.value.store(1.0f - _pad().pressY.get());
        }
    }

    // Empties the previous take of the chosen mode. In loop and once the resets above have done so
    // already; in the other hold modes this is the step that does it, leaving the values
    // themselves alone.
    switch (mode)
    {
        case modeMove: emptyPair(t.automation_MoveX, t.automation_MoveY); break;
        case modeRotateScale: emptyPair(t.automation_Rotate, t.automation_Scale); break;
        case modeFlip: emptyPair(t.automation_FlipX, t.automation_FlipY); break;
        default: break;
    }
}

void TransformController::_updatePlaySwitches()
{
    auto& view = _mainView();
    const bool released = !_pad().touchHit.get();
    playMove.value.store(view.moveMotionButton.toggle.value && released);
    playScale.value.store(view.scaleMotionButton.toggle.value && released);
    playRotate.value.store(view.rotateMotionButton.toggle.value && released);
    playFlip.value.store(view.flipMotionButton.toggle.value && released);
}

void TransformController::_resetMove()
{
    auto& t = _transform();
    resetPair(t.moveX, t.moveY, 0.0f, t.automation_MoveX, t.automation_MoveY);
}

void TransformController::_resetRotateAndScale()
{
    auto& t = _transform();
    resetPair(t.rotate, t.scale, 0.0f, t.automation_Rotate, t.automation_Scale);
}

// Flip rests at 1, unlike the other values, whose neutral is 0.
void TransformController::_resetFlip()
{
    auto& t = _transform();
    resetPair(t.flipX, t.flipY, 1.0f, t.automation_FlipX, t.automation_FlipY);
}

void TransformController::_resetMode(std::uint64_t mode)
{
    switch (mode)
    {
        case modeMove: _resetMove(); break;
        case modeRotateScale: _resetRotateAndScale(); break;
        case modeFlip: _resetFlip(); break;
        default: break;
    }
}

// On the switch, a double tap with the mode off resets all three groups; on the pad it then does
// nothing, since _resetMode ignores mode off.
void TransformController::_resetOnDoubleTap()
{
    const auto mode = _transform().mode.get();
    if (mode != modeOff)
    {
        _resetMode(mode);
        return;
    }
    _resetMove();
    _resetRotateAndScale();
    _resetFlip();
}

void TransformController::_resetOnPadDoubleTap()
{
    _resetMode(_transform().mode.get());
}

void TransformController::_applyTransform()
{
    auto& t = _transform();
    const auto scene = data.dataModel.main.getCurrentScenePtr();
    const auto m = t.getMatrix();
    const float cx = t.centerX.get();
    const float cy = t.centerY.get();

    if (scene != nullptr)
    {
        auto& recX = scene->automationData.automation_X;
        auto& recY = scene->automationData.automation_Y;
        std::lock_guard<std::mutex> lockX(recX.mutex);
        std::lock_guard<std::mutex> lockY(recY.mutex);
        auto& xs = recX.value;
        auto& ys = recY.value;
        const std::size_t n = std::min(xs.size(), ys.size());
        for (std::size_t i = 0; i < n; ++i)
        {
            // Both offsets are taken before xs[i] is overwritten, because the new y depends on the
            // old x. If the matrix just shifts x by 0.1 and the centre is 0.5, x = 0.7 gives dx =
            // 0.2 and becomes 0.2 + 0.1 + 0.5 = 0.8.
            const float dx = xs[i] - cx;
            const float dy = ys[i] - cy;
            xs[i] = static_cast<float>(m[0] * dx + m[1] * dy + m[2]) + cx;
            ys[i] = static_cast<float>(m[3] * dx + m[4] * dy + m[5]) + cy;
        }
    }

    // The motions go off before the values turn neutral; one still playing would write its
    // recorded values over them.
    t.motionMove.set(false);
    t.motionRotate.set(false);
    t.motionScale.set(false);
    t.motionClip.set(false);

    // With the transform now part of the recorded motion, leaving it in place would apply it
    // twice. All eight values are stored before the first action, so subscribers see a complete
    // neutral set.
    for (auto* v : { &t.moveX, &t.moveY, &t.rotate, &t.scale })
        v->value.store(0.0f);
    t.flipX.value.store(1.0f);
    t.flipY.value.store(1.0f);
    t.centerX.value.store(0.5f);
    t.centerY.value.store(0.5f);
    for (auto* v : { &t.moveX, &t.moveY, &t.rotate, &t.scale, &t.flipX, &t.flipY, &t.centerX, &t.centerY })
        v->action.perform();

    for (auto* r : { &t.automation_MoveX, &t.automation_MoveY, &t.automation_Rotate, &t.automation_Scale,
                     &t.automation_FlipX, &t.automation_FlipY })
        empty(*r);
    t.updateMatrix();

    _resetMove();
    _resetRotateAndScale();
    _resetFlip();

    t.mode.set(modeOff);
}

// Sends the six recorders back to their first value together, so motions of different lengths line
// up again. The play flags still decide what plays.
void TransformController::_triggerAutomations()
{
    for (auto* r : { &recorderMoveX, &recorderMoveY, &recorderRotate, &recorderScale, &recorderFlipX, &recorderFlipY })
        r->playPosition.store(0);
}

} // namespace orvalund
