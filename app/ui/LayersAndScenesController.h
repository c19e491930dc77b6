#pragma once

#include "app/engine/ControllerData.h"
#include "framework/core/Action.h"

#include <cstdint>
#include <memory>
#include <string>

namespace orvalund
{

// Edits the project's layer list (setup page) and the scene lists (main page) and keeps the
// number texts, the layer slider and the list buttons' enabled states in step.
//
// Scene indexes are shared by all layers: insert, duplicate and remove act on every layer at
// the current scene index; a move acts on the current layer only. No action is performed
// while a list's mutex is held, because their subscribers (editor rebuilds, the main page)
// take the same mutexes.
class LayersAndScenesController
{
public:
    explicit LayersAndScenesController(ControllerData& data);
    ~LayersAndScenesController() = default;

    LayersAndScenesController(const LayersAndScenesController&) = delete;
    LayersAndScenesController& operator=(const LayersAndScenesController&) = delete;

    // "main" for index 0, else the index in decimal.
    static std::string indexText(std::uint64_t index);

private:
    void _updateLayerControlButtons();
    void _update_layerSceneNumberDisplay();
    void _updateSceneButtons();
    void _updateLayerSlider();
    void _selectLayerFromSlider();

    void _layerInsert();
    void _layerRemove();
    void _layerDuplicate();
    void _layerMoveLeft();
    void _layerMoveRight();

    void _sceneInsert(bool duplicate);
    void _sceneRemove();
    void _sceneMoveLeft();
    void _sceneMoveRight();

    ControllerData& data;
    // The first layer at construction, whose scenes action the number display follows; kept
    // so that the subscription never outlives the action it is made to.
    std::shared_ptr<Layer> numberDisplayLayer;

    Vantaform::ActionFunction action_sceneMoveLeft;
    Vantaform::ActionFunction action_sceneMoveRight;
    Vantaform::ActionFunction action_sceneRemove;
    Vantaform::ActionFunction action_sceneDuplicate;
    Vantaform::ActionFunction action_sceneInsert;
    Vantaform::ActionFunction action_layerMoveLeft;
    Vantaform::ActionFunction action_layerMoveRight;
    Vantaform::ActionFunction action_layerRemove;
    Vantaform::ActionFunction action_layerDuplicate;
    Vantaform::ActionFunction action_layerInsert;
    Vantaform::SubscribeWithoutUpdateToActionFunction update_layerSelectionSlider;
    Vantaform::SubscribeWithoutUpdateToActionFunction update_layerSelectionSliderLayers;
    Vantaform::SubscribeActionFunction action_layerSelectionSlider;
    Vantaform::SubscribeActionFunction action_layerSelectionSliderHit;
    Vantaform::ActionFunction update_NumberDisplay;
};

// Index of a slider position in whole steps: the value is truncated toward zero, except that a
// value within float rounding of a whole number counts as that number, so a position computed
// from an index reads back as the same index.
std::int64_t sliderValueToInteger(double value);

} // namespace orvalund
