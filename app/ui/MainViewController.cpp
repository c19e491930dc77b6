#include "app/ui/MainViewController.h"
#include "app/engine/ProcessingThread.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <utility>

namespace orvalund
{

namespace
{
constexpr std::uint64_t loopHoldMode = 2;
// Room for the three read-out lines; reserved once so that writing the text on the
// processing thread never allocates.
constexpr std::size_t displayTextCapacity = 160;

// One step up, never past `last`, as one atomic step.
void stepUp(AtomicSizeTValue& index, std::uint64_t last)
{
    std::uint64_t v = index.value.load();
    while (v < last && !index.value.compare_exchange_weak(v, v + 1))
    {
    }
}

// One step down, never below 0, as one atomic step.
void stepDown(AtomicSizeTValue& index)
{
    std::uint64_t v = index.value.load();
    while (v != 0 && !index.value.compare_exchange_weak(v, v - 1))
    {
    }
}

// Pulls the index back to `last` when it lies beyond, without overwriting a newer selection.
void clampTo(AtomicSizeTValue& index, std::uint64_t last)
{
    std::uint64_t v = index.value.load();
    while (v > last && !index.value.compare_exchange_weak(v, last))
    {
    }
}

std::string indexText(std::uint64_t index)
{
    return index == 0 ? std::string("M") : std::to_string(index);
}

// The read-out's text in a fixed buffer; what does not fit is cut off.
struct ShownText
{
    void append(std::string_view part)
    {
        const std::size_t n = std::min(part.size(), sizeof(chars) - length);
        part.copy(chars + length, n);
        length += n;
    }

    void append(int number)
    {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof(digits), number).ptr;
        append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }

    char chars[displayTextCapacity - 1];
    std::size_t length = 0;
};

// The shown number of one output: the value mapped onto min..max (either order), truncated.
// A value that is not a number shows the range's lower end.
int shownValue(float v, std::uint8_t min, std::uint8_t max)
{
    const float lo = static_cast<float>(std::min(min, max));
    const float hi = static_cast<float>(std::max(min, max));
    float f = (static_cast<float>(max) - static_cast<float>(min)) * v + static_cast<float>(min);
    f = f > hi ? hi : (f >= lo ? f : lo);
    return static_cast<int>(std::trunc(f));
}
} // namespace

std::string MainViewController::readDisplayText(ViewModel::XYView& pad)
{
    std::lock_guard<std::mutex> lock(pad.displayTextMutex);
    return pad.displayText;
}

MainViewController::MainViewController(ControllerData& d, TickSource ticks)
    : data(d),
      bind_setupButton(d.viewModel.mainView.setupButton.up, d.viewModel.showSetupPage,
                       d.viewModel.mainView.setupButton.toggle),
      bind_closeButton(d.viewModel.setupView.closeButton.up, d.viewModel.showSetupPage,
                       d.viewModel.setupView.closeButton.toggle),
      bind_smallSetupButton(d.viewModel.mainView.smallSetupButton.up, d.viewModel.showSetupPage,
                            d.viewModel.mainView.smallSetupButton.toggle),
      action_touchX(d.viewModel.mainView.xyView.touchX.action, [this] { _touchX(); }),
      action_touchY(d.viewModel.mainView.xyView.touchY.action, [this] { _touchY(); }),
      action_touchHit(d.viewModel.mainView.xyView.touchHit.action, [this] { _touchHit(); }),
      update_overrideButtons(d.dataModel.main.currentLayer.action, [this] { _updateOverrideButtons(); }),
      bind_displayTiming(d.viewModel.mainView.timingButton.up, d.dataModel.main.session.displayTiming,
                         d.viewModel.mainView.timingButton.toggle),
      bind_displayScenes(d.viewModel.mainView.scenesButton.up, d.dataModel.main.session.displayScenes,
                         d.viewModel.mainView.scenesButton.toggle),
      bind_displayTransitions(d.viewModel.mainView.transitionsButton.up, d.dataModel.main.session.displayTransitions,
                              d.viewModel.mainView.transitionsButton.toggle),
      bind_displayTransform(d.viewModel.mainView.transformButton.up, d.dataModel.main.session.displayTransform,
                            d.viewModel.mainView.transformButton.toggle),
      action_singleControlSwitch(d.viewModel.mainView.singleControlSwitch.up, [this] { _singleControlSwitch(); }),
      action_s_singleControlSwitch(d.viewModel.mainView.singleControlButton.up, [this] { _s_singleControlSwitch(); }),
      update_singleControlSwitch(d.dataModel.main.session.singleControlSwitchScenes.action,
                                 [this] { _updateSingleControlSwitch(); }),
      action_scenePlus([this] { _scenePlus(); }),
      action_sceneMinus([this] { _sceneMinus(); }),
      action_sceneStart([this] { _sceneStart(); }),
      bind_gotoSlider(d.dataModel.main.session.gotoScene, d.viewModel.mainView.gotoSlider),
      update_sliderSelectSceneRange(d.dataModel.main.session.group.layers.action,
                                    [this] { _updateSliderSelectSceneRange(); }),
      update_sliderSelectSceneText(d.dataModel.main.session.gotoScene.action,
                                   [this] { _updateSliderSelectSceneText(); }),
      action_goto(d.viewModel.mainView.gotoButton.down, [this] { _goto(); }),
      action_layerPlus([this] { _layerPlus(); }),
      action_layerMinus([this] { _layerMinus(); }),
      action_layerStart([this] { _layerStart(); }),
      action_smallView(d.viewModel.smallView.action, [this] { _smallView(); }),
      update_displayValue([this] { _touchValueChanged(); }),
      action_layoutsButton(d.viewModel.mainView.layoutButton.down, [this] { _layoutsButton(); }),
      update_layoutsButton(d.dataModel.main.session.mainViewLayout.action, [this] { _updateLayoutsButton(); }),
      update_hue(d.dataModel.main.currentLayer.action, [this] { _updateHue(); })
{
    auto& pad = data.viewModel.mainView.xyView;
    {
        std::lock_guard<std::mutex> lock(pad.displayTextMutex);
        pad.displayText.reserve(displayTextCapacity);
    }

    auto& controls = data.dataModel.main.controls;
    update_displayValue.subscribeWithoutUpdateTo(controls.touchX.action);
    update_displayValue.subscribeWithoutUpdateTo(controls.touchY.action);
    update_displayValue.subscribeWithoutUpdateTo(controls.touchHit.action);

    auto& page = data.viewModel.mainView;
    action_scenePlus.subscribeWithoutUpdateTo(page.scenePlusButton.down);
    action_sceneMinus.subscribeWithoutUpdateTo(page.sceneMinusButton.down);
    action_sceneStart.subscribeWithoutUpdateTo(page.sceneStartButton.down);
    action_layerPlus.subscribeWithoutUpdateTo(page.layerPlusButton.down);
    action_layerMinus.subscribeWithoutUpdateTo(page.layerMinusButton.down);
    action_layerStart.subscribeWithoutUpdateTo(page.layerStartButton.down);

    if (ticks == TickSource::timer)
        timer.setSignalled([this] { refresh(); }, refreshIntervalMs);
}

MainViewController::~MainViewController()
{
    // The refresh writes the read-out from the project; it must have left before either goes.
    timer.stop();
}

void MainViewController::refresh()
{
    if (displayValuePending.exchange(false))
        _updateDisplayValue();
}

// The recorder writes the played position back into the touch values on the processing
// thread, up to every sample: the read-out is formatted by the next refresh instead.
void MainViewController::_touchValueChanged()
{
    if (isProcessingThread())
    {
        displayValuePending.store(true);
        timer.signal();
    }
    else
        _updateDisplayValue();
}

bool MainViewController::_transformModeActive() const
{
    return data.dataModel.main.session.transform.mode.get() != 0;
}

// While a transform mode is active the pad's touches belong to the transform controller.
void MainViewController::_touchX()
{
    if (_transformModeActive())
        return;
    auto& target = data.dataModel.main.controls.touchX;
    target.value.exchange(data.viewModel.mainView.xyView.touchX.get());
    target.action.perform();
}

void MainViewController::_touchY()
{
    if (_transformModeActive())
        return;
    auto& target = data.dataModel.main.controls.touchY;
    target.value.exchange(data.viewModel.mainView.xyView.touchY.get());
    target.action.perform();
}

void MainViewController::_touchHit()
{
    if (_transformModeActive())
        return;
    auto& main = data.dataModel.main;
    main.controls.touchHit.value.exchange(data.viewModel.mainView.xyView.touchHit.get() ? 1.0f : 0.0f);
    main.controls.touchHit.action.perform();

    // A loop scene restarts its players on press and on release alike.
    const auto scene = main.getCurrentScenePtr();
    if (scene != nullptr && scene->holdMode.get() == loopHoldMode)
        scene->automationData.settings.trigger.action.perform();
}

void MainViewController::_updateOverrideButtons()
{
    // The main layer has no overrides.
    const bool enabled = data.dataModel.main.currentLayer.get() != 0;
    auto& setup = data.viewModel.setupView;
    for (auto* button : { &setup.overrideHueButton, &setup.overrideChannelButton, &setup.overrideCommonChannelButton,
                          &setup.overrideCCButton, &setup.overrideMinButton, &setup.overrideMaxButton })
    {
        button->enabled = enabled;
        button->enabledChanged.perform();
    }
}

void MainViewController::_singleControlSwitch()
{
    auto& scenes = data.dataModel.main.session.singleControlSwitchScenes;
    scenes.value.exchange(data.viewModel.mainView.singleControlSwitch.hitIndex == 1);
    scenes.action.perform();
}

void MainViewController::_s_singleControlSwitch()
{
    auto& scenes = data.dataModel.main.session.singleControlSwitchScenes;
    scenes.value.exchange(!scenes.value.load());
    scenes.action.perform();
}

void MainViewController::_updateSingleControlSwitch()
{
    const bool scenes = data.dataModel.main.session.singleControlSwitchScenes.get();
    auto& page = data.viewModel.mainView;
    page.singleControlSwitch.value = scenes ? 1 : 0;
    page.singleControlSwitch.enabledChanged.perform();
    page.singleControlButton.toggle.set(!scenes);
    _update_s_LayerSwitchButton();
}

void MainViewController::_update_s_LayerSwitchButton()
{
    const auto& main = data.dataModel.main;
    auto& button = data.viewModel.mainView.singleControlButton;
    button.caption = main.session.singleControlSwitchScenes.get() ? indexText(main.currentScene.get())
                                                                  : indexText(main.currentLayer.get());
    button.valueChanged.perform();
}

void MainViewController::_layerPlus()
{
    auto& main = data.dataModel.main;
    const auto count = main.session.group.layers.size();
    if (count > 0)
        stepUp(main.currentLayer, count - 1);
    // Performed even when the index stays, so that a press always refreshes its followers.
    main.currentLayer.action.perform();
    main.currentScene.action.perform();
    _update_s_LayerSwitchButton();
}

void MainViewController::_layerMinus()
{
    auto& main = data.dataModel.main;
    if (main.session.group.layers.size() > 0)
        stepDown(main.currentLayer);
    main.currentLayer.action.perform();
    main.currentScene.action.perform();
    _update_s_LayerSwitchButton();
}

void MainViewController::_layerStart()
{
    auto& main = data.dataModel.main;
    if (main.session.group.layers.size() > 0)
        main.currentLayer.value.exchange(0);
    main.currentLayer.action.perform();
    _update_s_LayerSwitchButton();
}

void MainViewController::_scenePlus()
{
    auto& main = data.dataModel.main;
    auto& layers = main.session.group.layers;

    // The layer is kept past the list's lock so that its scene count is read under its own.
    std::shared_ptr<Layer> layer;
    {
        std::lock_guard<std::mutex> lock(layers.mutex);
        if (layers.value.empty())
            return;
        const std::uint64_t last = layers.value.size() - 1;
        clampTo(main.currentLayer, last);
        layer = layers.value[std::min(main.currentLayer.get(), last)];
    }

    const std::size_t sceneCount = layer != nullptr ? layer->scenes.size() : 0;
    if (sceneCount > 0)
        stepUp(main.currentScene, sceneCount - 1);
    main.currentScene.action.perform();
    _update_s_LayerSwitchButton();
}

void MainViewController::_sceneMinus()
{
    auto& main = data.dataModel.main;
    if (main.session.group.layers.size() > 0)
        stepDown(main.currentScene);
    main.currentScene.action.perform();
    _update_s_LayerSwitchButton();
}

void MainViewController::_sceneStart()
{
    auto& main = data.dataModel.main;
    if (main.session.group.layers.size() > 0)
        main.currentScene.value.exchange(0);
    main.currentScene.action.perform();
    _update_s_LayerSwitchButton();
}

void MainViewController::_updateSliderSelectSceneRange()
{
    // The maximum is the main layer's scene count, one past its last index.
    auto& slider = data.viewModel.mainView.gotoSlider;
    slider.minimum = 0.0f;
    slider.maximum = static_cast<float>(data.dataModel.main.getScenesCount());
}

void MainViewController::_updateSliderSelectSceneText()
{
    const auto scene = data.dataModel.main.session.gotoScene.get();
    data.viewModel.mainView.gotoSlider.caption = scene == 0 ? std::string("scene: main")
                                                            : "scene: " + std::to_string(scene);
}

void MainViewController::_goto()
{
    // No range check: the readers of the current scene clamp it.
    auto& main = data.dataModel.main;
    main.currentScene.value.exchange(main.session.gotoScene.get());
    main.currentScene.action.perform();
    _update_s_LayerSwitchButton();
}

void MainViewController::_smallView()
{
    // A new frame ends any transform mode; whether the frame is small does not matter.
    auto& mode = data.dataModel.main.session.transform.mode;
    if (mode.get() != 0)
        mode.set(0);
}

void MainViewController::_layoutsButton()
{
    auto& layout = data.dataModel.main.session.mainViewLayout;
    layout.value.exchange(layout.value.load() == 0 ? 1 : 0);
    layout.action.perform();
}

void MainViewController::_updateLayoutsButton()
{
    auto& page = data.viewModel.mainView;
    page.layoutIndex.set(data.dataModel.main.session.mainViewLayout.get());
    const bool second = page.layoutIndex.get() != 0;
    page.layoutButton.caption = second ? "L2" : "L1";
    page.layoutButton.toggle.set(second);
}

void MainViewController::_updateHue()
{
    auto& main = data.dataModel.main;
    auto& layers = main.session.group.layers;
    float hue = 0.0f;
    {
        std::lock_guard<std::mutex> lock(layers.mutex);
        if (layers.value.empty())
            return;
        const std::uint64_t last = layers.value.size() - 1;
        clampTo(main.currentLayer, last);
        const auto& layer = layers.value[std::min(main.currentLayer.get(), last)];
        if (layer == nullptr)
            return;
        hue = layer->hue.get();
    }
    data.viewModel.mainView.xyView.hue.set(hue / 360.0f);
}

// Runs on the message thread, the processing thread (played values fed back into the touch
// values) and a host's parameter thread: it reads the layer in place under the list's lock
// instead of copying its pointer, so that this thread never holds the last reference to a
// removed layer, and it formats into a buffer so that nothing is allocated.
void MainViewController::_updateDisplayValue()
{
    auto& main = data.dataModel.main;
    auto& pad = data.viewModel.mainView.xyView;
    if (_transformModeActive())
    {
        pad.displayChanged.perform();
        return;
    }

    struct Shown
    {
        int value;
        int channel;
        int cc;
    };
    Shown x {}, y {}, hit {};
    {
        auto& layers = main.session.group.layers;
        std::lock_guard<std::mutex> lock(layers.mutex);
        const std::uint64_t index = main.currentLayer.get();
        if (index >= layers.value.size())
            return;
        const Layer* layer = layers.value[index].get();
        if (layer == nullptr)
            return;

        bool loop = false;
        {
            std::lock_guard<std::mutex> scenesLock(layer->scenes.mutex);
            const auto& scenes = layer->scenes.value;
            if (!scenes.empty())
            {
                const auto sceneIndex = std::min<std::uint64_t>(main.currentScene.get(), scenes.size() - 1);
                const Scene* scene = scenes[sceneIndex].get();
                loop = scene != nullptr && scene->holdMode.get() == loopHoldMode;
            }
        }

        const auto shown = [](const SingleControl& c, float v) {
            return Shown { shownValue(v, c.min.load(), c.max.load()), c.channel.load(), c.cc.load() };
        };
        x = shown(layer->x, main.controls.touchX.get());
        y = shown(layer->y, main.controls.touchY.get());
        hit = shown(layer->hit, main.controls.touchHit.get());
        if (loop)
            hit.value = layer->hit.max.load();
        if (layer->commonChannel.get())
        {
            y.channel = x.channel;
            hit.channel = x.channel;
        }
    }

    // Put together without printf: a host's parameter thread runs this for every changed
    // touch value.
    ShownText text;
    for (const auto& [name, shown] : { std::pair { "x: ", x }, std::pair { "y: ", y }, std::pair { "hit: ", hit } })
    {
        text.append(name);
        text.append(shown.value);
        text.append(" @ channel ");
        text.append(shown.channel);
        text.append(", cc ");
        text.append(shown.cc);
        text.append("\n");
    }
    {
        std::lock_guard<std::mutex> lock(pad.displayTextMutex);
        pad.displayText.assign(text.chars, text.length);
    }
    pad.displayChanged.perform();
}

} // namespace orvalund
