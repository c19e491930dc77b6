/*
 * Turns releases of the list buttons and movement of the layer slider into edits of the project's
 * layers and scenes, then writes the captions, ranges and enabled flags that follow from them. A
 * list edit finds its index and changes the vector under that list's mutex, leaves the lock, and
 * only then performs the list's action, which brings the number text and slider up to date through
 * the constructor's subscriptions. New layers and scenes are built completely before they enter a
 * list. The current layer and scene indexes live in the project model and can lie beyond a list's
 * end, so the edits clamp or check them before use.
 */
#include "app/ui/LayersAndScenesController.h"

#include "app/engine/TransitionsController.h"
#include "app/model/DataModelJSON.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace orvalund
{

namespace
{
// Hold modes run from off (0) to once (3); a stored value beyond is taken as the last one.
constexpr std::uint64_t lastHoldMode = 3;

// Gives 0 for an empty list as well as for a list of one, so the unsigned subtraction never wraps.
// A list of 5 gives 4.
std::uint64_t lastIndexOf(std::size_t count)
{
    return count == 0 ? 0 : count - 1;
}

// A copy of a scene as a project file would hold it. The source is read through its own
// values' locks; the copy is not shared yet, so reading into it performs nothing anyone hears.
std::shared_ptr<Scene> copyOfScene(const Scene& source)
{
    // The conversion and the read back can both throw; callers catch this and give up their edit.
    // Going through JSON gives the copy its own values instead of sharing the source's.
    json j = source;
    auto copy = std::make_shared<Scene>();
    from_json(j, *copy);
    return copy;
}

std::shared_ptr<Layer> copyOfLayer(const Layer& source)
{
    json j = source;
    auto copy = std::make_shared<Layer>();
    from_json(j, *copy);
    return copy;
}
} // namespace

std::int64_t sliderValueToInteger(double value)
{
    // NaN passes through std::clamp unchanged, and casting it to an integer is undefined, so it is
    // answered here.
    if (std::isnan(value))
        return 0;
    // Slightly below the largest 64-bit signed integer (about 9.22e18), so both casts below stay
    // defined for huge or infinite input.
    constexpr double limit = 9.0e18;
    value = std::clamp(value, -limit, limit);
    // With the tolerance below, 2.9999998 gives 3, while 2.7 falls through to truncation and gives
    // 2, and -2.7 gives -2.
    const double nearest = std::round(value);
    // Float slider positions lose a few ulps on the way from an index and back.
    if (std::fabs(value - nearest) < 1.0e-3)
        return static_cast<std::int64_t>(nearest);
    return static_cast<std::int64_t>(std::trunc(value));
}

std::string LayersAndScenesController::indexText(std::uint64_t index)
{
    return index == 0 ? std::string("main") : std::to_string(index);
}

// Members are initialised in the header's order, with data first, because a slider function may
// already run while the later members are being built; it touches nothing but data. Destruction
// goes the other way, so the subscriptions end before numberDisplayLayer lets go of its layer.
LayersAndScenesController::LayersAndScenesController(ControllerData& d)
    : data(d),
      numberDisplayLayer([&d] {
          // Taken under the list's lock and held as a shared pointer, so the layer stays alive
          // even after it is removed from the list. Null when the project has no layers.
          auto& layers = d.dataModel.main.session.group.layers;
          std::lock_guard<std::mutex> lock(layers.mutex);
          return layers.value.empty() ? nullptr : layers.value.front();
      }()),
      action_sceneMoveLeft([this] { _sceneMoveLeft(); }),
      action_sceneMoveRight([this] { _sceneMoveRight(); }),
      action_sceneRemove([this] { _sceneRemove(); }),
      action_sceneDuplicate([this] { _sceneInsert(true); }),
      action_sceneInsert([this] { _sceneInsert(false); }),
      action_layerMoveLeft([this] { _layerMoveLeft(); }),
      action_layerMoveRight([this] { _layerMoveRight(); }),
      action_layerRemove([this] { _layerRemove(); }),
      action_layerDuplicate([this] { _layerDuplicate(); }),
      action_layerInsert([this] { _layerInsert(); }),
      update_layerSelectionSlider(d.dataModel.main.currentLayer.action, [this] { _updateLayerSlider(); }),
      update_layerSelectionSliderLayers(d.dataModel.main.session.group.layers.action, [this] { _updateLayerSlider(); }),
      action_layerSelectionSlider(d.viewModel.setupView.layerSlider.afterHit, [this] { _selectLayerFromSlider(); }),
      action_layerSelectionSliderHit(d.viewModel.setupView.layerSlider.positionChanged,
                                     [this] { _selectLayerFromSlider(); }),
      update_NumberDisplay([this] { _update_layerSceneNumberDisplay(); })
{
    auto& setup = data.viewModel.setupView;
    auto& mainView = data.viewModel.mainView;
    auto& main = data.dataModel.main;

    action_layerMoveLeft.subscribeWithoutUpdateTo(setup.layerMoveLeftButton.up);
    action_layerMoveRight.subscribeWithoutUpdateTo(setup.layerMoveRightButton.up);
    action_layerRemove.subscribeWithoutUpdateTo(setup.layerRemoveButton.up);
    action_layerDuplicate.subscribeWithoutUpdateTo(setup.layerDuplicateButton.up);
    action_layerInsert.subscribeWithoutUpdateTo(setup.layerInsertButton.up);

    action_sceneMoveLeft.subscribeWithoutUpdateTo(mainView.sceneMoveLeftButton.up);
    action_sceneMoveRight.subscribeWithoutUpdateTo(mainView.sceneMoveRightButton.up);
    action_sceneRemove.subscribeWithoutUpdateTo(mainView.sceneRemoveButton.up);
    action_sceneDuplicate.subscribeWithoutUpdateTo(mainView.sceneDuplicateButton.up);
    action_sceneInsert.subscribeWithoutUpdateTo(mainView.sceneInsertButton.up);

    _update_layerSceneNumberDisplay();

    // The text shows both indexes and both counts, so it follows each of their sources: a scene
    // count can change through a layer's own scenes action without the layer list changing.
    update_NumberDisplay.subscribeWithoutUpdateTo(main.currentLayer.action);
    update_NumberDisplay.subscribeWithoutUpdateTo(main.currentScene.action);
    update_NumberDisplay.subscribeWithoutUpdateTo(main.session.group.layers.action);
    if (numberDisplayLayer != nullptr)
        update_NumberDisplay.subscribeWithoutUpdateTo(numberDisplayLayer->scenes.action);

    // The slider's caption and range are written once here as well: otherwise they would keep
    // the page's placeholder range until the first change of the layer or the list. Done last,
    // after the slider functions read the position the owner placed on the old range.
    _updateLayerSlider();
}

// The number after the slash is the last index, not the count, so that it matches the zero-based
// index before it: the third of five scenes reads "scene: 2 / 4", and the first reads "scene: main
// / 4".
void LayersAndScenesController::_update_layerSceneNumberDisplay()
{
    auto& main = data.dataModel.main;
    const auto scene = main.currentScene.get();
    const auto layer = main.currentLayer.get();
    const auto sceneCount = main.getScenesCount();
    const auto layerCount = main.session.group.layers.size();

    std::string text = "scene: " + indexText(scene) + " / " + std::to_string(lastIndexOf(sceneCount));
    if (main.session.enableLayers.get())
        text += "\nlayer: " + indexText(layer) + " / " + std::to_string(lastIndexOf(layerCount));

    auto& label = data.viewModel.mainView.layerSceneLabel;
    label.text = std::move(text);
    label.update.perform();

    auto& holdModeSwitch = data.viewModel.mainView.holdModeSwitch;
    // True only at the first scene of the first layer; this is recomputed here because it depends
    // on the same two indexes as the text.
    holdModeSwitch.innerOutline = scene == 0 && layer == 0;
    holdModeSwitch.enabledChanged.perform();
}

void LayersAndScenesController::_updateLayerControlButtons()
{
    auto& setup = data.viewModel.setupView;
    const auto current = data.dataModel.main.currentLayer.get();
    const auto count = data.dataModel.main.session.group.layers.size();

    // With three layers and the last one current, remove and move left are enabled and move right
    // is not. With a single layer at index 0 all three are off.
    setup.layerRemoveButton.enabled = current != 0 || count > 1;
    setup.layerMoveLeftButton.enabled = current != 0;
    // The count is tested first, since count - 1 would wrap to a huge number on an empty list and
    // enable the button.
    setup.layerMoveRightButton.enabled = count > 0 && current < count - 1;

    setup.layerRemoveButton.enabledChanged.perform();
    setup.layerMoveLeftButton.enabledChanged.perform();
    setup.layerMoveRightButton.enabledChanged.perform();
}

void LayersAndScenesController::_updateSceneButtons()
{
    // A running fade keeps them off, whatever the list says.
    setSceneStepsEnabled(data);
}

void LayersAndScenesController::_updateLayerSlider()
{
    auto& main = data.dataModel.main;
    const auto last = lastIndexOf(main.session.group.layers.size());
    auto& slider = data.viewModel.setupView.layerSlider;
    slider.caption = "layer: " + indexText(main.currentLayer.get()) + " / " + std::to_string(last);
    // The range ends at the last index, so whole slider values are layer indexes: three layers
    // give a maximum of 2. It is set before the update is performed so that the view redraws with
    // the new range.
    slider.maximum = static_cast<float>(last);
    slider.update.perform();
    // The current layer also moves by the main page's stepping and by loading a project; the
    // list buttons must follow, since a disabled button's view performs nothing.
    _updateLayerControlButtons();
}

// Serves both slider actions. The position is a fraction of the range and is turned into a value,
// then into an index.
void LayersAndScenesController::_selectLayerFromSlider()
{
    auto& main = data.dataModel.main;
    const auto& slider = data.viewModel.setupView.layerSlider;
    const auto count = main.session.group.layers.size();
    if (count > 0)
    {
        // With a range of 0 to 4, position 0.5 gives the value 2 and so layer 2; position 0.7
        // gives 2.8, which truncates to 2 as well.
        const double value = static_cast<double>(slider.minimum) +
                             (static_cast<double>(slider.maximum) - static_cast<double>(slider.minimum)) *
                                 static_cast<double>(slider.position);
        // Clamped against the present list, which may be shorter than the range the slider was
        // last given. The count is known to be above zero here, so count - 1 is valid.
        const auto index = static_cast<std::uint64_t>(
            std::clamp<std::int64_t>(sliderValueToInteger(value), 0, static_cast<std::int64_t>(count - 1)));
        // Movement within one step yields the same index and sets nothing, which spares the
        // subscribers a needless rebuild.
        if (main.currentLayer.get() != index)
            main.currentLayer.set(index);
    }
    _updateLayerControlButtons();
}

// Puts a fresh layer directly behind the current one without changing the current index. With
// layers A, B, C and index 1 the result is A, B, new, C.
void LayersAndScenesController::_layerInsert()
{
    auto& main = data.dataModel.main;
    auto& layers = main.session.group.layers;

    std::shared_ptr<Layer> first;
    {
        // Only the pointer is taken under the list's lock; the layer's scenes are read afterwards
        // under their own lock, so the two are not nested.
        std::lock_guard<std::mutex> lock(layers.mutex);
        if (!layers.value.empty())
            first = layers.value.front();
    }

    // Built before the list is locked: as many fresh scenes as the main layer has, each taking
    // the hold mode of the main layer's first scene, as a new scene takes its layer's.
    std::size_t sceneCount = 1;
    // Off remains the mode when there is no main layer or it has no first scene.
    std::uint64_t holdMode = 0;
    if (first != nullptr)
    {
        std::lock_guard<std::mutex> lock(first->scenes.mutex);
        sceneCount = std::max<std::size_t>(first->scenes.value.size(), 1);
        if (!first->scenes.value.empty() && first->scenes.value.front() != nullptr)
            holdMode = std::min(first->scenes.value.front()->holdMode.get(), lastHoldMode);
    }
    auto layer = std::make_shared<Layer>();
    // Drops any scenes a new Layer starts with, so the loop below leaves exactly sceneCount of
    // them and the scene lists keep one length across layers.
    layer->scenes.value.clear();
    for (std::size_t i = 0; i < sceneCount; ++i)
    {
        auto scene = std::make_shared<Scene>();
        // Stored directly in the value, as nothing can be subscribed to a scene that is not yet in
        // any list.
        scene->holdMode.value.store(holdMode);
        layer->scenes.value.push_back(std::move(scene));
    }

    {
        std::lock_guard<std::mutex> lock(layers.mutex);
        const auto count = layers.value.size();
        // An index beyond the end counts as the last layer, so the new one is appended. For an
        // empty list the position is 0, because i + 1 would lie past the end.
        const auto i = std::min<std::uint64_t>(main.currentLayer.get(), lastIndexOf(count));
        const auto at = count == 0 ? 0 : i + 1;
        layers.value.insert(layers.value.begin() + static_cast<std::ptrdiff_t>(at), std::move(layer));
    }
    layers.action.perform();
    _updateLayerControlButtons();
}

// Removes the current layer but keeps at least one in the list.
void LayersAndScenesController::_layerRemove()
{
    auto& main = data.dataModel.main;
    auto& layers = main.session.group.layers;

    // Released after the lock, so that a layer's destruction runs outside it.
    std::shared_ptr<Layer> removed;
    std::size_t countAfter = 0;
    {
        std::lock_guard<std::mutex> lock(layers.mutex);
        const auto count = layers.value.size();
        if (count <= 1)
            return;
        const auto i = std::min<std::uint64_t>(main.currentLayer.get(), count - 1);
        // Moving the pointer out first keeps the layer alive through the erase, which then
        // discards only an empty slot.
        removed = std::move(layers.value[i]);
        layers.value.erase(layers.value.begin() + static_cast<std::ptrdiff_t>(i));
        countAfter = layers.value.size();
    }

    // The index is corrected before the list's action is performed, so its subscribers find a
    // valid layer. Removing index 2 of three layers leaves two and sets the index to 1; after
    // removing index 0 the index stays and names the layer that moved up.
    if (main.currentLayer.get() >= countAfter)
        main.currentLayer.set(countAfter - 1);
    layers.action.perform();
    _updateLayerControlButtons();
}

void LayersAndScenesController::_layerDuplicate()
{
    auto& main = data.dataModel.main;
    auto& layers = main.session.group.layers;

    std::shared_ptr<Layer> source;
    {
        std::lock_guard<std::mutex> lock(layers.mutex);
        if (layers.value.empty())
            return;
        // The shared pointer keeps the source alive while it is copied without the list's lock,
        // even if it is removed meanwhile.
        source = layers.value[std::min<std::uint64_t>(main.currentLayer.get(), layers.value.size() - 1)];
    }
    if (source == nullptr)
        return;

    // The copy is made through the project text's layer object outside the list's lock; it
    // takes the source's own locks.
    std::shared_ptr<Layer> copy;
    try
    {
        copy = copyOfLayer(*source);
    }
    catch (const std::exception&)
    {
        // Nothing has been inserted yet, so a failed copy leaves the list untouched and no action
        // is performed.
        return;
    }

    {
        std::lock_guard<std::mutex> lock(layers.mutex);
        // Insert behind the source, wherever it is now.
        const auto it = std::find(layers.value.begin(), layers.value.end(), source);
        // The source may have left the list while the copy was made; the copy is then dropped.
        if (it == layers.value.end())
            return;
        layers.value.insert(it + 1, std::move(copy));
    }
    layers.action.perform();
    _updateLayerControlButtons();
}

void LayersAndScenesController::_layerMoveLeft()
{
    auto& main = data.dataModel.main;
    auto& layers = main.session.group.layers;
    if (main.currentLayer.get() == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(layers.mutex);
        const auto count = layers.value.size();
        if (count < 2)
            return;
        const auto i = std::min<std::uint64_t>(main.currentLayer.get(), count - 1);
        std::swap(layers.value[i - 1], layers.value[i]);
    }
    layers.action.perform();
    _updateLayerControlButtons();
}

void LayersAndScenesController::_layerMoveRight()
{
    auto& main = data.dataModel.main;
    auto& layers = main.session.group.layers;
    {
        std::lock_guard<std::mutex> lock(layers.mutex);
        const auto count = layers.value.size();
        const auto current = main.currentLayer.get();
        // The empty list is tested first because count - 1 would wrap. The second test also covers
        // an index beyond the end, so current + 1 is always a valid slot below.
        if (count == 0 || current >= count - 1)
            return;
        std::swap(layers.value[current], layers.value[current + 1]);
    }
    layers.action.perform();
    _updateLayerControlButtons();
}

// Works in two passes: the first prepares one scene per layer, copied from the current index or
// fresh, and the second inserts them behind that index. The current scene index itself is not
// changed.
void LayersAndScenesController::_sceneInsert(bool duplicate)
{
    auto& main = data.dataModel.main;
    auto& layers = main.session.group.layers;
    const auto c = main.currentScene.get();

    // Every new scene is made first, so that a copy that fails leaves every layer as it was
    // and the layers keep scene lists of one length.
    struct Insertion
    {
        std::shared_ptr<Layer> layer;
        std::shared_ptr<Scene> scene;
    };
    std::vector<Insertion> insertions;
    // Goes over a copy of the list, so the list's mutex is not held while scenes are copied and
    // actions performed.
    for (const auto& layer : layers.copy())
    {
        if (layer == nullptr)
            continue;
        std::shared_ptr<Scene> source;
        std::shared_ptr<Scene> first;
        {
            std::lock_guard<std::mutex> lock(layer->scenes.mutex);
            // A layer with no scene at the current index gets none. Passing this test also proves
            // the list is not empty, which makes front() valid.
            if (layer->scenes.value.size() <= c)
                continue;
            source = layer->scenes.value[c];
            first = layer->scenes.value.front();
        }
        std::shared_ptr<Scene> scene;
        if (duplicate)
        {
            if (source == nullptr)
                continue;
            try
            {
                scene = copyOfScene(*source);
            }
            catch (const std::exception&)
            {
                // Gives up the whole edit, including scenes already prepared for earlier layers,
                // since none of them has been inserted.
                return;
            }
        }
        else
        {
            scene = std::make_shared<Scene>();
            if (first != nullptr)
                scene->holdMode.value.store(std::min(first->holdMode.get(), lastHoldMode));
        }
        insertions.push_back({ layer, std::move(scene) });
    }

    for (auto& insertion : insertions)
    {
        auto& scenes = insertion.layer->scenes;
        {
            std::lock_guard<std::mutex> lock(scenes.mutex);
            // The lock was released between the passes, so the list may have shrunk; the position
            // is then held at its end. Normally, with current index 1 in a list of four, the new
            // scene lands at 2.
            const auto at = std::min<std::size_t>(c + 1, scenes.value.size());
            scenes.value.insert(scenes.value.begin() + static_cast<std::ptrdiff_t>(at), std::move(insertion.scene));
        }
        scenes.action.perform();
        _updateSceneButtons();
    }
    // Performed once, after all layers have their new scene, so subscribers to the layer list see
    // the finished state.
    layers.action.perform();
}

void LayersAndScenesController::_sceneRemove()
{
    auto& main = data.dataModel.main;
    auto& layers = main.session.group.layers;
    const auto c = main.currentScene.get();

    bool removedAny = false;
    // Starts at the largest value so that the first real length replaces it. It ends as the
    // shortest list left after a removal, which is the bound the shared index must respect.
    std::size_t countAfter = std::numeric_limits<std::size_t>::max();
    for (const auto& layer : layers.copy())
    {
        if (layer == nullptr)
            continue;
        std::shared_ptr<Scene> removed; // released outside the lock
        {
            std::lock_guard<std::mutex> lock(layer->scenes.mutex);
            auto& list = layer->scenes.value;
            // A layer keeps its last scene, and one without a scene at this index is left alone.
            if (list.size() <= 1 || list.size() <= c)
                continue;
            removed = std::move(list[c]);
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(c));
            countAfter = std::min(countAfter, list.size());
        }
        removedAny = true;
        layer->scenes.action.perform();
        _updateSceneButtons();
    }

    // Without a removal countAfter still holds its starting value and means nothing. Removing
    // index 3 from lists of four leaves three, so the index becomes 2.
    if (removedAny && main.currentScene.get() >= countAfter)
        main.currentScene.set(countAfter - 1);
    layers.action.perform();
}

void LayersAndScenesController::_sceneMoveLeft()
{
    auto& main = data.dataModel.main;
    const auto c = main.currentScene.get();
    if (c == 0)
        return;
    const auto layer = main.getCurrentLayerPtr();
    if (layer == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(layer->scenes.mutex);
        auto& list = layer->scenes.value;
        // The index is shared by all layers and may exceed this one's list. As 0 was refused
        // above, c - 1 is valid too.
        if (c >= list.size())
            return;
        std::swap(list[c - 1], list[c]);
    }
    layer->scenes.action.perform();
    // The selection follows the moved scene: moving scene 2 swaps slots 1 and 2 and makes 1
    // current. It is set after the swap, so subscribers find the scene already in its new place.
    main.currentScene.set(c - 1);
}

void LayersAndScenesController::_sceneMoveRight()
{
    auto& main = data.dataModel.main;
    auto& layers = main.session.group.layers;
    const auto c = main.currentScene.get();

    std::shared_ptr<Layer> layer;
    {
        std::lock_guard<std::mutex> lock(layers.mutex);
        if (layers.value.empty())
            return;
        const auto last = layers.value.size() - 1;
        auto index = main.currentLayer.get();
        if (index > last)
        {
            // Writes the corrected index straight into the value, without going through set,
            // because the layer list's mutex is held here.
            main.currentLayer.value.exchange(last);
            index = last;
        }
        layer = layers.value[index];
    }
    if (layer == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(layer->scenes.mutex);
        auto& list = layer->scenes.value;
        // Emptiness is tested first, as size() - 1 would wrap. The last scene has no right
        // neighbour and stays where it is.
        if (list.empty() || c >= list.size() - 1)
            return;
        std::swap(list[c], list[c + 1]);
    }
    layer->scenes.action.perform();
    // Keeps the moved scene selected in its new slot, as the move to the left does.
    main.currentScene.set(c + 1);
}

} // namespace orvalund
