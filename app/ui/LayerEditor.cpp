/*
 * Connects the setup page's output switch, setting buttons and value slider to one layer's
 * settings. Input handlers write the model, and the model's actions then run update handlers that
 * write the view model back, so buttons, captions and slider follow the stored values. Two
 * selections in the data model steer this: which of the layer's three outputs is edited, and which
 * setting the slider stands for. The handlers look both up again on each run. The override
 * bindings belong to one output, so they are rebuilt when the output selection changes.
 */
#include "app/ui/LayerEditor.h"

#include "app/ui/LayersAndScenesController.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace orvalund
{

namespace
{
// Highest valid output selection: 0 is the layer's x, 1 its y and 2 its hit, as _selectedControl
// maps them.
constexpr std::uint64_t lastOutput = 2;

// What the value slider edits (layerEditSliderSelection).
enum SliderSelection : std::uint64_t
{
    // Stored when a setting button is pressed a second time. rangeOf has no range for it, so
    // slider movements then change no setting.
    editNothing = 0,
    editChannel = 1,
    editCC = 2,
    editMin = 3,
    editMax = 4,
    editHue = 5
};

// The ends and default handed to the value slider while a setting is selected. The same ends bound
// what _sliderValueSet may store.
struct SliderRange
{
    float minimum;
    float maximum;
    float defaultValue;
};

// Returns false for editNothing and for any number outside the enum, leaving `range` untouched.
// Both callers rely on this: a false result means the slider stands for no setting.
bool rangeOf(std::uint64_t selection, SliderRange& range)
{
    switch (selection)
    {
        case editChannel: range = { 1.0f, 16.0f, 1.0f }; return true;
        case editCC:
        case editMin: range = { 0.0f, 127.0f, 0.0f }; return true;
        case editMax: range = { 0.0f, 127.0f, 127.0f }; return true;
        case editHue: range = { 0.0f, 360.0f, 0.0f }; return true;
        default: return false;
    }
}

// Truncation toward zero that is defined for every float a project file can hold.
long long truncated(double v)
{
    // Checked first because converting a NaN to an integer is undefined.
    if (std::isnan(v))
        return 0;
    // Just below 2^63 (about 9.22e18), so the cast fits a long long even for an infinity. For
    // example, -3.7 gives -3 and plus infinity gives 9000000000000000000.
    constexpr double limit = 9.0e18;
    return static_cast<long long>(std::trunc(std::clamp(v, -limit, limit)));
}

// Maps the position linearly onto the slider's current ends: on a channel slider from 1 to 16,
// position 0.2 gives about 1 + 15 * 0.2 = 4. It does not limit the position, so one outside 0 to 1
// gives a value beyond the ends.
double sliderValue(const Vantaform::ViewModel::Slider& slider)
{
    return static_cast<double>(slider.minimum) +
           (static_cast<double>(slider.maximum) - static_cast<double>(slider.minimum)) *
               static_cast<double>(slider.position);
}
} // namespace

// Returns a selection from 0 to 2 and writes the correction back, so a stored 7 becomes 2. When
// the exchange fails, `current` is reloaded and tested again, so a valid value stored by another
// thread ends the loop and is returned. The write does not perform the selection's action, which
// lets handlers of that action call this without starting themselves again.
std::uint64_t LayerEditor::clampOutputSelection(Vantaform::AtomicSizeTValue& selection)
{
    std::uint64_t current = selection.value.load();
    while (current > lastOutput)
    {
        // Only when nobody changed it meanwhile; a fresh selection is never overwritten.
        if (selection.value.compare_exchange_weak(current, lastOutput))
            return lastOutput;
    }
    return current;
}

std::uint64_t LayerEditor::outputFromHitIndex(std::uint64_t hitIndex)
{
    // The switch counts a release left of it below zero, which arrives wrapped around.
    const auto signedIndex = static_cast<std::int64_t>(hitIndex);
    // Has to come before the upper limit: a wrapped -1 is a huge unsigned number, which std::min
    // would turn into 2, the far end of the switch, instead of 0. An index of 5 does become 2.
    if (signedIndex < 0)
        return 0;
    return std::min<std::uint64_t>(hitIndex, lastOutput);
}

LayerEditor::OverrideBindings::OverrideBindings(SingleControl& c, ControllerData& d)
    : control(c),
      data(d),
      bind_overrideChannel(d.viewModel.setupView.overrideChannelButton.down, c.override_channel,
                           d.viewModel.setupView.overrideChannelButton.toggle),
      bind_overrideCC(d.viewModel.setupView.overrideCCButton.down, c.override_cc,
                      d.viewModel.setupView.overrideCCButton.toggle),
      bind_overrideMin(d.viewModel.setupView.overrideMinButton.down, c.override_min,
                       d.viewModel.setupView.overrideMinButton.toggle),
      bind_overrideMax(d.viewModel.setupView.overrideMaxButton.down, c.override_max,
                       d.viewModel.setupView.overrideMaxButton.toggle),
      update_override_channel(c.override_channel.action, [this] { _updateEnables(); }),
      update_override_cc(c.override_cc.action, [this] { _updateEnables(); }),
      update_override_min(c.override_min.action, [this] { _updateEnables(); }),
      update_override_max(c.override_max.action, [this] { _updateEnables(); })
{
}

// A setting can be edited on the main layer, or on another layer once its override is on. All four
// flags are written before the first notification, so a listener that reads several of them sees
// one consistent state.
void LayerEditor::OverrideBindings::_updateEnables()
{
    auto& setup = data.viewModel.setupView;
    // The main layer has no overrides: all its settings are its own.
    const bool mainLayer = data.dataModel.main.currentLayer.get() == 0;
    setup.channelButton.enabled = mainLayer || control.override_channel.get();
    setup.ccButton.enabled = mainLayer || control.override_cc.get();
    setup.minButton.enabled = mainLayer || control.override_min.get();
    setup.maxButton.enabled = mainLayer || control.override_max.get();
    setup.channelButton.enabledChanged.perform();
    setup.ccButton.enabledChanged.perform();
    setup.minButton.enabledChanged.perform();
    setup.maxButton.enabledChanged.perform();
}

LayerEditor::LayerEditor(ControllerData& d, std::shared_ptr<Scene> s, std::shared_ptr<Layer> l)
    : data(d),
      scene(std::move(s)),
      layer(std::move(l)),
      update_hueValue([this] { _updateHueValue(); }),
      action_layerControlSelect([this] { _controlSelect(); }),
      update_layerControlSelect([this] { _updateControlSelect(); }),
      action_layerSelectChannel([this] { _toggleSliderSelection(editChannel); }),
      action_layerSelectCC([this] { _toggleSliderSelection(editCC); }),
      action_layerSelectMin([this] { _toggleSliderSelection(editMin); }),
      action_layerSelectMax([this] { _toggleSliderSelection(editMax); }),
      action_layerSelectHue([this] { _toggleSliderSelection(editHue); }),
      update_layerSliderSelect([this] { _updateSliderSelect(); }),
      update_layerSliderValue([this] { _updateSliderValue(); }),
      action_layerSliderValueSet([this] { _sliderValueSet(); }),
      update_layerSelectButtonText([this] { _updateSelectButtonText(); }),
      acion_layerSingleChannel([this] { _singleChannel(); }),
      update_layerSingleChannel([this] { _updateSingleChannel(); }),
      update_layerControlSelectForOverrides([this] { _updateOverrideBindings(); }),
      update_override_hue([this] { _updateOverrideEnables(); }),
      update_override_commonChannel([this] { _updateOverrideEnables(); })
{
    // Without a layer nothing is subscribed, so the handlers below, most of which dereference
    // `layer` unchecked, are not reached through these actions.
    if (layer == nullptr)
        return;

    auto& setup = data.viewModel.setupView;
    auto& model = data.dataModel;

    bind_overrideHue.emplace(setup.overrideHueButton.down, layer->override_hue, setup.overrideHueButton.toggle);
    bind_overrideCommonChannel.emplace(setup.overrideCommonChannelButton.down, layer->override_commonChannel,
                                       setup.overrideCommonChannelButton.toggle);

    update_override_hue.subscribeTo(layer->override_hue.action);
    update_override_commonChannel.subscribeTo(layer->override_commonChannel.action);

    // Handlers of user input are attached with subscribeWithoutUpdateTo throughout. Several of
    // them toggle, so running one without a press would change the model.
    action_layerControlSelect.subscribeWithoutUpdateTo(setup.outputSwitch.up);
    // This handler and the next both listen to the output selection. Their order does not matter
    // for the range, since each clamps the selection itself before using it.
    update_layerControlSelect.subscribeTo(model.layerControlSelection.action);
    update_layerControlSelectForOverrides.subscribeTo(model.layerControlSelection.action);
    action_layerSelectChannel.subscribeWithoutUpdateTo(setup.channelButton.up);
    action_layerSelectCC.subscribeWithoutUpdateTo(setup.ccButton.up);
    action_layerSelectMin.subscribeWithoutUpdateTo(setup.minButton.up);
    action_layerSelectMax.subscribeWithoutUpdateTo(setup.maxButton.up);
    update_layerSliderSelect.subscribeTo(model.layerEditSliderSelection.action);
    update_layerSliderSelect.subscribeTo(model.layerControlSelection.action);
    update_layerSliderValue.subscribeTo(model.layerEditSliderSelection.action);
    action_layerSliderValueSet.subscribeWithoutUpdateTo(setup.valueSlider.afterHit);
    action_layerSliderValueSet.subscribeWithoutUpdateTo(setup.valueSlider.positionChanged);

    // All three outputs are watched, not just the selected one. The handlers find the selected
    // output when they run, so these subscriptions can stay as they are when the selection
    // changes.
    for (auto* control : { &layer->x, &layer->y, &layer->hit })
        update_layerSliderSelect.subscribeTo(control->action);
    for (auto* control : { &layer->x, &layer->y, &layer->hit })
        update_layerSliderValue.subscribeTo(control->action);
    update_layerSliderValue.subscribeTo(model.layerControlSelection.action);
    for (auto* control : { &layer->x, &layer->y, &layer->hit })
        update_layerSelectButtonText.subscribeTo(control->action);
    update_layerSelectButtonText.subscribeTo(model.layerControlSelection.action);

    acion_layerSingleChannel.subscribeWithoutUpdateTo(setup.useOneButton.up);
    // The common channel flag decides whose channel is shown, so the slider and the captions have
    // to follow it as well as the button.
    update_layerSingleChannel.subscribeTo(layer->commonChannel.action);
    update_layerSliderValue.subscribeTo(layer->commonChannel.action);
    update_layerSelectButtonText.subscribeTo(layer->commonChannel.action);

    update_layerSelectButtonText.subscribeTo(layer->hue.action);
    update_layerSliderSelect.subscribeTo(layer->hue.action);
    update_layerSliderValue.subscribeTo(layer->hue.action);
    update_hueValue.subscribeTo(layer->hue.action);
    action_layerSelectHue.subscribeWithoutUpdateTo(setup.colorButton.up);
}

// Clamps the stored selection on the way, so any number above 2 picks `hit` and `default` is left
// with 0. The reference points into `layer`, which must not be null.
SingleControl& LayerEditor::_selectedControl()
{
    switch (clampOutputSelection(data.dataModel.layerControlSelection))
    {
        case 1: return layer->y;
        case 2: return layer->hit;
        default: return layer->x;
    }
}

// Reads the main model's current layer rather than `layer`, so the pad shows the hue of whichever
// layer is current when this runs. Degrees become a fraction: 180 gives 0.5.
void LayerEditor::_updateHueValue()
{
    const auto current = data.dataModel.main.getCurrentLayerPtr();
    if (current == nullptr)
        return;
    data.viewModel.mainView.xyView.hue.set(current->hue.get() / 360.0f);
}

// Stores the choice in the model alone; the switch is brought up to date by _updateControlSelect,
// which listens to that selection.
void LayerEditor::_controlSelect()
{
    auto& selection = data.dataModel.layerControlSelection;
    selection.set(outputFromHitIndex(data.viewModel.setupView.outputSwitch.hitIndex));
}

void LayerEditor::_updateControlSelect()
{
    auto& outputSwitch = data.viewModel.setupView.outputSwitch;
    outputSwitch.value = clampOutputSelection(data.dataModel.layerControlSelection);
    outputSwitch.enabledChanged.perform();
}

// Pressing the button of the setting being edited ends the editing, while any other button moves
// the slider to its setting. With editCC stored, CC gives 0 and Min gives 3.
void LayerEditor::_toggleSliderSelection(std::uint64_t k)
{
    auto& selection = data.dataModel.layerEditSliderSelection;
    selection.set(selection.get() == k ? editNothing : k);
}

// Derives all five toggles from the one selection, so at most one is lit. The values are all
// written before the first action is performed, so no listener sees two lit at once.
void LayerEditor::_updateSliderSelect()
{
    auto& setup = data.viewModel.setupView;
    const auto selection = data.dataModel.layerEditSliderSelection.get();
    setup.channelButton.toggle.value = selection == editChannel;
    setup.ccButton.toggle.value = selection == editCC;
    setup.minButton.toggle.value = selection == editMin;
    setup.maxButton.toggle.value = selection == editMax;
    setup.colorButton.toggle.value = selection == editHue;
    setup.channelButton.toggle.action.perform();
    setup.ccButton.toggle.action.perform();
    setup.minButton.toggle.action.perform();
    setup.maxButton.toggle.action.perform();
    setup.colorButton.toggle.action.perform();
}

// The reverse of _sliderValueSet: turns the stored setting into a slider position. With nothing
// selected the slider keeps its last ends and position, and just the caption is worked out again.
void LayerEditor::_updateSliderValue()
{
    auto& slider = data.viewModel.setupView.valueSlider;
    const auto selection = data.dataModel.layerEditSliderSelection.get();

    SliderRange range {};
    if (rangeOf(selection, range))
    {
        SingleControl& control = _selectedControl();
        float value = 0.0f;
        switch (selection)
        {
            case editChannel:
                // With a common channel, x holds the channel for all three outputs.
                // _sliderValueSet and _updateSelectButtonText make the same choice, so what is
                // shown is what gets edited.
                value = layer->commonChannel.get() ? layer->x.channel.load() : control.channel.load();
                break;
            case editCC: value = control.cc.load(); break;
            case editMin: value = control.min.load(); break;
            case editMax: value = control.max.load(); break;
            default: value = layer->hue.get(); break;
        }
        slider.minimum = range.minimum;
        slider.maximum = range.maximum;
        slider.defaultValue = range.defaultValue;
        // Guards the division. A stored CC of 127 gives position 1, and channel 4 gives (4 - 1) /
        // 15 = 0.2.
        if (slider.maximum != slider.minimum)
            slider.position = (value - slider.minimum) / (slider.maximum - slider.minimum);
        slider.update.perform();
    }
    slider.caption = std::to_string(sliderValueToInteger(sliderValue(slider)));
}

// Writes the slider's position into the selected setting, for both a finished hit and a changed
// position. Returns without touching the model when nothing is selected.
void LayerEditor::_sliderValueSet()
{
    const auto selection = data.dataModel.layerEditSliderSelection.get();
    SliderRange range {};
    if (!rangeOf(selection, range))
        return;

    // A position outside the slider would give a setting outside its range.
    const double v = std::clamp(sliderValue(data.viewModel.setupView.valueSlider), static_cast<double>(range.minimum),
                                static_cast<double>(range.maximum));
    // Keeps a NaN position from reaching the hue or the integer conversion below.
    if (std::isnan(v))
        return;
    // Hue is handled apart because it is a float that belongs to the whole layer and reaches 360,
    // more than the 8 bits used below can hold.
    if (selection == editHue)
    {
        // Unrounded, except that a slider placed on a whole hue gives that hue back.
        const double nearest = std::round(v);
        layer->hue.set(static_cast<float>(static_cast<double>(sliderValueToInteger(v)) == nearest ? nearest : v));
        return;
    }

    // Limited again as an integer, so the rounding cannot leave the range. The ranges that get
    // here end at 127 at most, so the narrowing loses nothing.
    const auto whole = static_cast<std::uint8_t>(std::clamp<std::int64_t>(
        sliderValueToInteger(v), static_cast<std::int64_t>(range.minimum), static_cast<std::int64_t>(range.maximum)));
    SingleControl& control = selection == editChannel && layer->commonChannel.get() ? layer->x : _selectedControl();
    switch (selection)
    {
        case editChannel: control.channel.store(whole); break;
        case editCC: control.cc.store(whole); break;
        case editMin: control.min.store(whole); break;
        default: control.max.store(whole); break;
    }
    // The stores above notify nobody, so this is what brings the captions and the slider up to
    // date. The slider is then placed again from the whole number that was stored.
    control.action.perform();
}

void LayerEditor::_updateSelectButtonText()
{
    auto& setup = data.viewModel.setupView;
    SingleControl& control = _selectedControl();
    // Shows x's channel for every output while the common channel is on.
    const auto channel = layer->commonChannel.get() ? layer->x.channel.load() : control.channel.load();

    setup.channelButton.caption = "ch: " + std::to_string(channel);
    setup.ccButton.caption = "cc: " + std::to_string(control.cc.load());
    setup.minButton.caption = "min: " + std::to_string(control.min.load());
    setup.maxButton.caption = "max: " + std::to_string(control.max.load());
    // The fraction is cut off, not rounded: a hue of 359.9 reads 359. The two escaped bytes are
    // the degree sign in UTF-8.
    setup.colorButton.caption = "hue: " + std::to_string(truncated(layer->hue.get())) + "\xC2\xB0";

    setup.channelButton.valueChanged.perform();
    setup.ccButton.valueChanged.perform();
    setup.minButton.valueChanged.perform();
    setup.maxButton.valueChanged.perform();
    setup.colorButton.valueChanged.perform();
}

// The button's toggle is the source here and the model takes its new value. _updateSingleChannel
// covers the other direction, when the flag changes elsewhere.
void LayerEditor::_singleChannel()
{
    auto& toggle = data.viewModel.setupView.useOneButton.toggle;
    toggle.set(!toggle.value);
    layer->commonChannel.set(toggle.value);
}

void LayerEditor::_updateSingleChannel()
{
    data.viewModel.setupView.useOneButton.toggle.set(layer->commonChannel.get());
}

// The counterpart of OverrideBindings::_updateEnables for the two settings that belong to the
// layer as a whole, hue and common channel. It does not depend on the selected output.
void LayerEditor::_updateOverrideEnables()
{
    auto& setup = data.viewModel.setupView;
    const bool mainLayer = data.dataModel.main.currentLayer.get() == 0;
    setup.colorButton.enabled = mainLayer || layer->override_hue.get();
    setup.useOneButton.enabled = mainLayer || layer->override_commonChannel.get();
    setup.colorButton.enabledChanged.perform();
    setup.useOneButton.enabledChanged.perform();
}

void LayerEditor::_updateOverrideBindings()
{
    // The selection is always one of the three outputs here, so the editor always has bindings.
    auto fresh = std::make_unique<OverrideBindings>(_selectedControl(), data);
    // The new bindings are complete before the old ones are let go, so `overrideBindings` is not
    // empty in between.
    overrideBindings.swap(fresh);
    // `fresh` now holds the replaced bindings, which end here.
}

} // namespace orvalund
