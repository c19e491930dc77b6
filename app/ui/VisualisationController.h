#pragma once

#include "app/engine/ControllerData.h"
#include "app/ui/TickSource.h"
#include "extras/Timer.h"
#include "framework/core/Action.h"
#include "framework/core/AutomationRecorder.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace orvalund
{

// Produces what the XY pad draws besides the touch: one path per recorded scene of every
// layer, the current layer's mixed and transformed motion, the recorded transform motions,
// each layer's output point and the selection. It also decides, on every touch change while
// no transform mode is active, whether the edited scene records and whether it plays.
//
// Built by the scene editor for the current scene and layer (either may be null when the
// project has none) and destroyed with it.
//
// Functions ending in _TS take every lock they need; those ending in _U expect the caller to
// hold the locks named for them. Lock order: the pad's layersMutex, the project's layer list,
// a layer's scene list, a scene's X recording, its Y recording, a drawing data's mutex, the
// transform's matrix mutex. currentLayerDataMutex comes after layersMutex and before the
// transform recordings (the first of a pair before the second: rotate before scale).
class VisualisationController
{
public:
    VisualisationController(ControllerData& data, std::shared_ptr<Scene> scene, std::shared_ptr<Layer> layer,
                            TickSource ticks = TickSource::timer);
    ~VisualisationController();

    VisualisationController(const VisualisationController&) = delete;
    VisualisationController& operator=(const VisualisationController&) = delete;

    // Rebuilds all drawing data of the pad; the next refresh copies the layers' outputs into
    // it.
    void updateVisualisation_All_TS();
    // Refills one scene's path. The caller holds the pad's layersMutex and then the project's
    // layer list mutex. Indexes without drawing data change nothing.
    void updateVisualisation_ForScene_U(const std::uint64_t& layerIndex, const std::uint64_t& sceneIndex);
    // Rebuilds the transform motions. The caller holds layersMutex and then
    // currentLayerDataMutex.
    void updateVisualisation_Transform_U();
    // Mixes the layer's active scenes by their fade weights and transforms the result into
    // `target`.
    void updateView_CurrentVisualisationData(Vantaform::AutomationVisualisationData& target, const Layer& layer);

    // One refresh, at most every 33 ms: rebuilds the drawing data and refills the current
    // scene's path when a touch change on the processing thread left that for it, recomputes
    // the current motion while something moves or a change is pending, and copies the layers'
    // output points (announced with the rest, or on their own when one changed). The timer
    // calls it when signalled (by a flag below, a layer's output, the current layer's active
    // scenes, a transform motion, a rebuild, or the refresh itself while something moves);
    // with TickSource::manual the owner does.
    void refresh();

    // Any thread: the next refresh recomputes the current motion.
    void requestRefresh();

    // Set from any thread: the next refresh recomputes the current motion.
    std::atomic<bool> refreshPending { true };
    // Set on the processing thread: the next refresh rebuilds all drawing data, refills the
    // current scene's path.
    std::atomic<bool> rebuildPending { false };
    std::atomic<bool> sceneRefreshPending { false };

private:
    // Rebuilds all drawing data: at once, or by the next refresh on the processing thread.
    void _touchHitChanged();
    // The hold-mode rule, then the current scene's path: at once, or by the next refresh when
    // the change came from the processing thread.
    void _touchChanged();
    void _applyHoldModeRule();
    void _refreshCurrentScene();
    void _recomputeCurrentVisualisation();
    void _refreshTransformMotions();
    void _refreshIfNotRecording();
    // Copies the layers' outputs to the pad; returns whether one changed.
    bool _copyLayerOutputs();

    ControllerData& data;
    std::shared_ptr<Scene> scene;
    std::shared_ptr<Layer> layer;
    // Stopped first thing in the destructor, so a refresh never runs on a controller that is
    // partly gone.
    Tessvar::Timer timer;

    Vantaform::ActionFunction update_transformChanged;
    Vantaform::SubscribeActionFunction temp_update_touchHit;
    Vantaform::SubscribeActionFunction update_touchX;
    Vantaform::SubscribeActionFunction update_touchY;
    Vantaform::SubscribeActionFunction update_touchHit;
    Vantaform::ActionFunction update_transform;
    Vantaform::SubscribeWithoutUpdateToActionFunction update_resetLoop;
    Vantaform::SubscribeWithoutUpdateToActionFunction action_touchX;
    Vantaform::SubscribeWithoutUpdateToActionFunction action_touchY;
    Vantaform::SubscribeWithoutUpdateToActionFunction action_touchHitX;
    // Subscribed to the layer's outputs only when there is a layer.
    Vantaform::ActionFunction update2_touchX;
    Vantaform::ActionFunction update2_touchY;
    Vantaform::ActionFunction update2_touchHit;
    Vantaform::SubscribeWithoutUpdateToActionFunction update2_doubleTap;
    // The other layers' outputs, which the refresh copies to the pad.
    Vantaform::ActionFunction update_layerOutputs;
    // What starts something moving: the current layer's fades and the transform's motions.
    Vantaform::ActionFunction update_moving;
};

} // namespace orvalund
