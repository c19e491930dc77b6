#pragma once

#include "app/engine/ControllerData.h"
#include "framework/core/Action.h"
#include "framework/core/Binders.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace orvalund
{

// Connects the setup page's output editor to one layer: which output (X, Y, Hit) and which of
// its settings the value slider edits, the value itself, the common-channel switch and the
// override switches. Holds no state of its own: the selection lives in the project, and
// every control is recomputed from the model whenever a value it shows is performed.
// The owner builds a new editor for every change of the current layer, scene or layer list
// and never patches one.
class LayerEditor
{
public:
    // Binds the override switches of the edited output; replaced whole when it changes.
    class OverrideBindings
    {
    public:
        OverrideBindings(SingleControl& control, ControllerData& data);
        ~OverrideBindings() = default;

        OverrideBindings(const OverrideBindings&) = delete;
        OverrideBindings& operator=(const OverrideBindings&) = delete;

    private:
        void _updateEnables();

        SingleControl& control;
        ControllerData& data;
        Vantaform::Bind_ToggleButtonAtomic bind_overrideChannel;
        Vantaform::Bind_ToggleButtonAtomic bind_overrideCC;
        Vantaform::Bind_ToggleButtonAtomic bind_overrideMin;
        Vantaform::Bind_ToggleButtonAtomic bind_overrideMax;
        Vantaform::SubscribeActionFunction update_override_channel;
        Vantaform::SubscribeActionFunction update_override_cc;
        Vantaform::SubscribeActionFunction update_override_min;
        Vantaform::SubscribeActionFunction update_override_max;
    };

    // With no layer (an empty layer list) the editor subscribes nothing.
    LayerEditor(ControllerData& data, std::shared_ptr<Scene> scene, std::shared_ptr<Layer> layer);
    ~LayerEditor() = default;

    LayerEditor(const LayerEditor&) = delete;
    LayerEditor& operator=(const LayerEditor&) = delete;

    // The edited output for a stored selection: 0 X, 1 Y, 2 Hit; a value beyond is the last
    // output. The stored value is pulled into range (without performing it).
    static std::uint64_t clampOutputSelection(Vantaform::AtomicSizeTValue& selection);
    // The output a release on the output switch chose: a release beyond either end of the
    // switch counts as the nearest option.
    static std::uint64_t outputFromHitIndex(std::uint64_t hitIndex);

private:
    SingleControl& _selectedControl();
    void _toggleSliderSelection(std::uint64_t k);
    void _updateOverrideEnables();

    void _updateHueValue();
    void _controlSelect();
    void _updateControlSelect();
    void _updateSliderSelect();
    void _updateSliderValue();
    void _sliderValueSet();
    void _updateSelectButtonText();
    void _singleChannel();
    void _updateSingleChannel();
    void _updateOverrideBindings();

    ControllerData& data;
    std::shared_ptr<Scene> scene;
    std::shared_ptr<Layer> layer;

    Vantaform::ActionFunction update_hueValue;
    Vantaform::ActionFunction action_layerControlSelect;
    Vantaform::ActionFunction update_layerControlSelect;
    Vantaform::ActionFunction action_layerSelectChannel;
    Vantaform::ActionFunction action_layerSelectCC;
    Vantaform::ActionFunction action_layerSelectMin;
    Vantaform::ActionFunction action_layerSelectMax;
    Vantaform::ActionFunction action_layerSelectHue;
    Vantaform::ActionFunction update_layerSliderSelect;
    Vantaform::ActionFunction update_layerSliderValue;
    Vantaform::ActionFunction action_layerSliderValueSet;
    Vantaform::ActionFunction update_layerSelectButtonText;
    Vantaform::ActionFunction acion_layerSingleChannel;
    Vantaform::ActionFunction update_layerSingleChannel;

    std::optional<Vantaform::Bind_ToggleButtonAtomic> bind_overrideHue;
    std::optional<Vantaform::Bind_ToggleButtonAtomic> bind_overrideCommonChannel;

    std::unique_ptr<OverrideBindings> overrideBindings;
    Vantaform::ActionFunction update_layerControlSelectForOverrides;

    Vantaform::ActionFunction update_override_hue;
    Vantaform::ActionFunction update_override_commonChannel;
};

} // namespace orvalund
