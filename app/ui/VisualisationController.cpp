/*
 * Turns recorded motions, the transform and the layers' live outputs into the paths and positions
 * that the pad shows. Subscriptions either recompute at once or set a pending flag and signal the
 * timer, whose refresh does the postponed work; changes arriving on the processing thread take the
 * second way for their costly part. One function rebuilds the pad's entries, another resamples the
 * current scene, and a third mixes the active scenes into the current path. Locks nest in one
 * order: the pad's layers, the project's layer list, a layer's scenes, a scene's X and then Y
 * recording, and last the path being written.
 */
#include "app/ui/VisualisationController.h"
#include "app/engine/ProcessingThread.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

namespace orvalund
{

namespace
{
using Vantaform::AutomationVisualisationData;

// Taken from the array itself, so the sampling step and the mix follow if its size changes.
constexpr std::size_t pointCount = std::tuple_size_v<decltype(AutomationVisualisationData::points)>;
// 33 ms between refreshes is about 30 a second.
constexpr int refreshIntervalMs = 33;

// Must match the numbers stored in a scene's holdMode. TransformController tests for loop and once
// with "greater than 1", so those two have to stay above the others.
enum HoldMode : std::uint64_t
{
    holdOff = 0,
    holdHold = 1,
    holdLoop = 2,
    holdOnce = 3
};

// The transform as one consistent set: the centre and the six matrix entries.
struct PointTransform
{
    explicit PointTransform(const Transform& t) : cx(t.centerX.get()), cy(t.centerY.get()), m(t.getMatrix()) {}

    // Moves the point so that the centre is the origin, applies the two rows of three entries, and
    // moves it back. For a quarter turn, m = {0, -1, 0, 1, 0, 0}, about (0.5, 0.5), the point
    // (0.75, 0.5) has dx = 0.25 and dy = 0 and lands on (0.5, 0.75).
    std::pair<float, float> apply(float x, float y) const
    {
        const double dx = static_cast<double>(x) - static_cast<double>(cx);
        const double dy = static_cast<double>(y) - static_cast<double>(cy);
        const float tx = static_cast<float>(m[0] * dx + m[1] * dy + m[2]) + cx;
        const float ty = static_cast<float>(m[3] * dx + m[4] * dy + m[5]) + cy;
        return { tx, ty };
    }

    float cx;
    float cy;
    std::array<double, 6> m;
};

// Walks the 128 sample indexes of a recording of n values: floor(s_k) with s_0 = 0 and
// s_k+1 = s_k + n / 128, accumulated in float as the drawing always has been.
class SampleIndexes
{
public:
    // Needs n of at least 1, since count - 1 would wrap round for 0; both users return early on an
    // empty recording. With n = 256 the step is 2 and the indexes are 0, 2, 4 up to 254; with n =
    // 64 the step is 0.5 and each value is used twice.
    explicit SampleIndexes(std::size_t n) : count(n), step(static_cast<float>(n) / static_cast<float>(pointCount)) {}

    std::size_t next()
    {
        // Rounding can never reach n in practice; the bound keeps it so for any length.
        const auto index = std::min(static_cast<std::size_t>(position), count - 1);
        position += step;
        return index;
    }

private:
    std::size_t count;
    float step;
    float position = 0.0f;
};

// Fills a scene's path from its recorded motion; an empty recording keeps the old points.
void sampleScene(AutomationVisualisationData& target, Scene& scene, const Transform& transform)
{
    auto& recordX = scene.automationData.automation_X;
    auto& recordY = scene.automationData.automation_Y;
    std::lock_guard<std::mutex> lockX(recordX.mutex);
    std::lock_guard<std::mutex> lockY(recordY.mutex);
    // The shorter length bounds the index for both recordings, which may differ in size.
    const std::size_t n = std::min(recordX.value.size(), recordY.value.size());
    if (n == 0)
    {
        target.hasData.value.store(false);
        return;
    }
    target.hasData.value.store(true);

    std::lock_guard<std::mutex> lockTarget(target.mutex);
    const PointTransform t(transform);
    SampleIndexes indexes(n);
    for (auto& point : target.points)
    {
        const std::size_t i = indexes.next();
        point = t.apply(recordX.value[i], recordY.value[i]);
    }
}

// Maps a transform value from -1..1 to the pad's 0..1: -1 gives 0, the neutral 0 gives 0.5, and 1
// gives 1.
float signedToUnit(float v)
{
    return std::clamp((v + 1.0f) * 0.5f, 0.0f, 1.0f);
}

// Used for flip, whose neutral 1 stays at the pad's edge; negative values are drawn at 0.
float clampToUnit(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// One transform motion's entry, filled from its two recordings (first one locked first).
std::unique_ptr<ViewModel::XYView::CurrentLayerData> motionEntry(const char* name, Vantaform::FloatVectorValue& first,
                                                                 Vantaform::FloatVectorValue& second,
                                                                 float (*mapping)(float))
{
    auto entry = std::make_unique<ViewModel::XYView::CurrentLayerData>();
    entry->name = name;
    auto& visualisation = entry->visualisation;

    std::lock_guard<std::mutex> lockFirst(first.mutex);
    std::lock_guard<std::mutex> lockSecond(second.mutex);
    const std::size_t n = std::min(first.value.size(), second.value.size());
    // The entry is returned even without data, so a motion that is on but has no take yet still
    // appears in the list under its name.
    if (n == 0)
    {
        visualisation.hasData.value.store(false);
        return entry;
    }
    visualisation.hasData.value.store(true);

    std::lock_guard<std::mutex> lockTarget(visualisation.mutex);
    SampleIndexes indexes(n);
    for (auto& point : visualisation.points)
    {
        const std::size_t i = indexes.next();
        point = { mapping(first.value[i]), mapping(second.value[i]) };
    }
    return entry;
}

// A recording read at u in [0, 1): linear between neighbours over the first n - 1 values.
float sampleAt(const std::vector<float>& values, float u)
{
    const std::size_t n = values.size();
    if (n == 0)
        return 0.0f;
    if (n == 1)
        return values[0];
    // With n = 5 and u = 0.5, g is 1.5, so the result lies halfway between values[1] and
    // values[2]. The early returns above keep n - 2 from wrapping, and the bound on i keeps i + 1
    // inside the recording.
    const float g = static_cast<float>(n - 2) * u;
    const auto i = std::min(static_cast<std::size_t>(g), n - 2);
    const float f = g - std::floor(g);
    return values[i] * (1.0f - f) + values[i + 1] * f;
}

// How much an active scene contributes by the state of its fade.
float fadeWeight(const Scene& scene)
{
    const float p = scene.transitionProgress.get();
    // At progress 0.25 a scene fading in weighs 0.25 and one fading out 0.75, so two scenes that
    // cross at the same progress add up to 1. A scene in another state drops out of the mix.
    switch (static_cast<TransitionState>(scene.transitionState.get()))
    {
        case TransitionState::on: return 1.0f;
        case TransitionState::fadeIn: return std::clamp(p, 0.0f, 1.0f);
        case TransitionState::fadeOut: return std::clamp(1.0f - p, 0.0f, 1.0f);
        default: return 0.0f;
    }
}

// The controller subscribes to no action for fade progress, so refresh asks here on each pass
// whether it has to keep itself going.
bool isAnyActiveSceneInTransition(const Layer& layer)
{
    std::lock_guard<std::mutex> lock(layer.activeScenes.mutex);
    bool fading = false;
    for (const auto& active : layer.activeScenes.value)
    {
        if (active == nullptr)
        {
            std::printf("nullptr: isAnyActiveSceneInTransition()\n");
            continue;
        }
        const auto state = static_cast<TransitionState>(active->transitionState.get());
        if (state == TransitionState::fadeIn || state == TransitionState::fadeOut)
            fading = true;
    }
    return fading;
}
} // namespace

// Scene and layer may both be null: the methods that use them check first, and the pad then still
// shows the project's paths. Holding shared pointers keeps both alive for callbacks that arrive
// late.
VisualisationController::VisualisationController(ControllerData& d, std::shared_ptr<Scene> s, std::shared_ptr<Layer> l,
                                                 TickSource ticks)
    : data(d),
      scene(std::move(s)),
      layer(std::move(l)),
      update_transformChanged([this] { requestRefresh(); }),
      temp_update_touchHit(d.dataModel.main.controls.touchHit.action, [this] { _touchHitChanged(); }),
      update_touchX(d.dataModel.main.controls.touchX.action, [this] { _touchChanged(); }),
      update_touchY(d.dataModel.main.controls.touchY.action, [this] { _touchChanged(); }),
      update_touchHit(d.dataModel.main.controls.touchHit.action, [this] { _touchChanged(); }),
      update_transform([this] {
          // The transform's own matrix update is its values' first subscriber and so runs
          // after this: bring the matrix up to date now, or the paths lag one step behind.
          data.dataModel.main.session.transform.updateMatrix();
          // Both calls depend on the matrix just updated or on the recordings; the first resamples
          // the scene through it, the second redraws the motions that are switched on.
          _refreshCurrentScene();
          _refreshTransformMotions();
      }),
      update_resetLoop(d.viewModel.mainView.holdModeSwitch.doubleHit,
                       [this] {
                           _applyHoldModeRule();
                           updateVisualisation_All_TS();
                           _refreshCurrentScene();
                           _recomputeCurrentVisualisation();
                       }),
      action_touchX(d.viewModel.mainView.xyView.touchX.action, [this] { _refreshIfNotRecording(); }),
      action_touchY(d.viewModel.mainView.xyView.touchY.action, [this] { _refreshIfNotRecording(); }),
      action_touchHitX(d.viewModel.mainView.xyView.touchHit.action, [this] { _refreshIfNotRecording(); }),
      update2_touchX([this] { requestRefresh(); }),
      update2_touchY([this] { requestRefresh(); }),
      update2_touchHit([this] { requestRefresh(); }),
      update2_doubleTap(d.viewModel.mainView.xyView.doubleTap, [this] { requestRefresh(); }),
      update_layerOutputs([this] { timer.signal(); }),
      update_moving([this] { requestRefresh(); })
{
    if (layer != nullptr)
    {
        // This layer's outputs ask for a full refresh of the current path. The outputs of the
        // other layers merely signal the timer, because for them there is just a position to copy.
        update2_touchX.subscribeWithoutUpdateTo(layer->outputX.action);
        update2_touchY.subscribeWithoutUpdateTo(layer->outputY.action);
        update2_touchHit.subscribeWithoutUpdateTo(layer->outputHit.action);
    }

    auto& transform = data.dataModel.main.session.transform;
    const std::vector<Vantaform::Action*> transformValues { &transform.moveX.action, &transform.moveY.action,
                                                            &transform.scale.action, &transform.rotate.action,
                                                            &transform.flipX.action, &transform.flipY.action };
    for (auto* action : transformValues)
        update_transform.subscribeWithoutUpdateTo(*action);

    updateVisualisation_All_TS();

    update_transform.subscribeWithoutUpdateTo(data.viewModel.mainView.xyView.touchHit.action);

    for (auto* action : transformValues)
        update_transformChanged.subscribeWithoutUpdateTo(*action);

    // The refresh runs only when signalled: whatever it looks at without an action of its own
    // signals it.
    {
        auto& layers = data.dataModel.main.session.group.layers;
        // Held while subscribing, so the list cannot change under the loop.
        std::lock_guard<std::mutex> listLock(layers.mutex);
        for (const auto& projectLayer : layers.value)
            if (projectLayer != nullptr && projectLayer != layer)
                for (auto* action :
                     { &projectLayer->outputX.action, &projectLayer->outputY.action, &projectLayer->outputHit.action })
                    update_layerOutputs.subscribeWithoutUpdateTo(*action);
    }
    // A change of active scenes alters the mix, and a motion switched on has to start the refresh
    // that then keeps itself running.
    if (layer != nullptr)
        update_moving.subscribeWithoutUpdateTo(layer->activeScenes.action);
    for (auto* action : { &transform.motionMove.action, &transform.motionRotate.action, &transform.motionScale.action,
                          &transform.motionClip.action })
        update_moving.subscribeWithoutUpdateTo(*action);

    // Installed after the entries and subscriptions exist, so the timer cannot run a refresh
    // before them. With another tick source, nothing here calls refresh.
    if (ticks == TickSource::timer)
        timer.setSignalled([this] { refresh(); }, refreshIntervalMs);
    timer.signal(); // the refresh pending since construction
}

VisualisationController::~VisualisationController()
{
    // The refresh uses the layer, the pending flag and the pad; it must have left before any
    // of them can go. Functions still running on other threads are waited for when they
    // unsubscribe, right after this.
    timer.stop();
}

// The flag is set before the signal, so the refresh that the signal wakes finds it.
void VisualisationController::requestRefresh()
{
    refreshPending.store(true);
    timer.signal();
}

// Decides from hold mode and touch whether the scene records or plays, and applies just while the
// transform mode is off (0), when the pad is not moving the transform. Loop records while touched
// and plays while released; once records while touched and plays by the scene's toggle; off and
// hold do neither.
void VisualisationController::_applyHoldModeRule()
{
    auto& main = data.dataModel.main;
    if (scene == nullptr || main.session.transform.mode.get() != 0)
        return;

    const std::uint64_t holdMode = scene->holdMode.get();
    const bool touched = data.viewModel.mainView.xyView.touchHit.get();

    main.recording.value.exchange((holdMode == holdLoop || holdMode == holdOnce) && touched);

    bool play = false;
    if (holdMode == holdLoop)
        play = !touched;
    else if (holdMode == holdOnce)
        play = scene->toggle.get();

    auto& playSwitch = scene->automationData.settings.play;
    // Both switches hold their new values before either action runs, so a listener to play does
    // not meet an outdated recording state.
    playSwitch.value.exchange(play);
    playSwitch.action.perform();
    main.recording.action.perform();
}

void VisualisationController::_touchHitChanged()
{
    // A host's parameter change on its audio thread: the rebuild allocates, so the next
    // refresh does it.
    if (isProcessingThread())
    {
        rebuildPending.store(true);
        timer.signal();
        return;
    }
    updateVisualisation_All_TS();
    _recomputeCurrentVisualisation();
}

void VisualisationController::_touchChanged()
{
    // Runs at once even on the processing thread, because it decides whether recording and playing
    // start; just the drawing can wait.
    _applyHoldModeRule();
    // The recorder writes the played position back into the touch values on the processing
    // thread; the path's 128 samples under the pad's locks wait for the next refresh there.
    if (isProcessingThread())
    {
        sceneRefreshPending.store(true);
        timer.signal();
    }
    else
        _refreshCurrentScene();
}

void VisualisationController::_refreshCurrentScene()
{
    auto& main = data.dataModel.main;
    auto& pad = data.viewModel.mainView.xyView;
    {
        // The inner block releases both locks before the action below, leaving its subscribers
        // free to take them on this same thread. They are taken here because
        // updateVisualisation_ForScene_U takes neither itself.
        std::lock_guard<std::mutex> padLock(pad.layersMutex);
        std::lock_guard<std::mutex> listLock(main.session.group.layers.mutex);
        const std::uint64_t layerIndex = main.currentLayer.get();
        const std::uint64_t sceneIndex = main.currentScene.get();
        updateVisualisation_ForScene_U(layerIndex, sceneIndex);
    }
    pad.currentVisualisationChanged.perform();
}

// Without a layer there is nothing to mix, and the current path keeps its last points.
void VisualisationController::_recomputeCurrentVisualisation()
{
    if (layer != nullptr)
        updateView_CurrentVisualisationData(data.viewModel.mainView.xyView.currentVisualisation, *layer);
}

void VisualisationController::_refreshTransformMotions()
{
    auto& pad = data.viewModel.mainView.xyView;
    std::lock_guard<std::mutex> padLock(pad.layersMutex);
    std::lock_guard<std::mutex> motionsLock(pad.currentLayerDataMutex);
    updateVisualisation_Transform_U();
}

void VisualisationController::_refreshIfNotRecording()
{
    // In loop and once the touch is being recorded: the refresh follows the performer's
    // values instead.
    if (scene == nullptr)
        return;
    const std::uint64_t holdMode = scene->holdMode.get();
    if (holdMode != holdOff && holdMode != holdHold)
        return;
    _refreshCurrentScene();
    _recomputeCurrentVisualisation();
}

// Throws away the pad's entries and builds new ones, one per layer with one path per scene, then
// resamples everything. It allocates and takes many locks, which is why the processing thread
// leaves it to refresh.
void VisualisationController::updateVisualisation_All_TS()
{
    auto& main = data.dataModel.main;
    auto& pad = data.viewModel.mainView.xyView;
    auto& layers = main.session.group.layers;
    const Transform& transform = main.session.transform;

    std::lock_guard<std::mutex> padLock(pad.layersMutex);
    pad.layers.clear();

    const std::size_t layerCount = layers.size();
    for (std::size_t n = 0; n < layerCount; ++n)
        pad.layers.push_back(std::make_unique<ViewModel::XYView::LayerData>());

    // Null layers and scenes keep an empty entry, so an index means the same in the project and on
    // the pad. The lookups by currentLayer and currentScene and the copying of outputs depend on
    // that.
    for (std::size_t n = 0; n < layerCount; ++n)
    {
        std::lock_guard<std::mutex> listLock(layers.mutex);
        // The list is unlocked between rounds and may have become shorter since it was counted;
        // the entries left over stay empty.
        if (n >= layers.value.size())
            break;
        const Layer* projectLayer = layers.value[n].get();
        if (projectLayer == nullptr)
            continue;

        std::lock_guard<std::mutex> scenesLock(projectLayer->scenes.mutex);
        auto& paths = pad.layers[n]->scenes;
        for (std::size_t i = 0; i < projectLayer->scenes.value.size(); ++i)
            paths.push_back(std::make_unique<AutomationVisualisationData>());
        for (std::size_t i = 0; i < projectLayer->scenes.value.size(); ++i)
        {
            Scene* projectScene = projectLayer->scenes.value[i].get();
            if (projectScene != nullptr)
                sampleScene(*paths[i], *projectScene, transform);
        }
    }

    {
        std::lock_guard<std::mutex> motionsLock(pad.currentLayerDataMutex);
        updateVisualisation_Transform_U();
    }

    pad.selectedLayer = main.currentLayer.get();
    pad.selectedScene = main.currentScene.get();
    pad.displayChanged.perform();
    // The new entries hold no outputs yet: the refresh copies them.
    timer.signal();
}

// Resamples one scene's path in place. The caller must hold the pad's layersMutex and the layer
// list's mutex. Indexes are checked against the project and the pad separately, since the pad's
// entries can lag behind the project until the next rebuild; on a mismatch the path is left as it
// was.
void VisualisationController::updateVisualisation_ForScene_U(const std::uint64_t& layerIndex,
                                                             const std::uint64_t& sceneIndex)
{
    auto& main = data.dataModel.main;
    auto& pad = data.viewModel.mainView.xyView;
    const auto& layers = main.session.group.layers.value;
    if (layerIndex >= layers.size() || layers[layerIndex] == nullptr)
        return;
    const Layer& projectLayer = *layers[layerIndex];

    std::lock_guard<std::mutex> scenesLock(projectLayer.scenes.mutex);
    const auto& scenes = projectLayer.scenes.value;
    if (sceneIndex >= scenes.size() || scenes[sceneIndex] == nullptr)
        return;
    if (layerIndex >= pad.layers.size() || pad.layers[layerIndex] == nullptr)
        return;
    auto& paths = pad.layers[layerIndex]->scenes;
    if (sceneIndex >= paths.size() || paths[sceneIndex] == nullptr)
        return;
    sampleScene(*paths[sceneIndex], *scenes[sceneIndex], main.session.transform);
}

// Rebuilds the list of motion paths from the motions that are on. The caller must hold
// currentLayerDataMutex, because the old entries are destroyed here.
void VisualisationController::updateVisualisation_Transform_U()
{
    auto& transform = data.dataModel.main.session.transform;
    auto& motions = data.viewModel.mainView.xyView.currentLayerData;
    motions.clear();
    if (transform.motionMove.get())
        motions.push_back(motionEntry("move", transform.automation_MoveX, transform.automation_MoveY, signedToUnit));
    // One drag sets both values, so they share a path, with rotate across and scale upwards, and
    // either motion being on is enough to show it.
    if (transform.motionRotate.get() || transform.motionScale.get())
        motions.push_back(
            motionEntry("rotate & scale", transform.automation_Rotate, transform.automation_Scale, signedToUnit));
    if (transform.motionClip.get())
        motions.push_back(motionEntry("flip", transform.automation_FlipX, transform.automation_FlipY, clampToUnit));
}

void VisualisationController::updateView_CurrentVisualisationData(AutomationVisualisationData& target,
                                                                  const Layer& source)
{
    // Starts at zero because the scenes are added up below.
    std::array<float, pointCount> mixX {};
    std::array<float, pointCount> mixY {};
    {
        // Every active scene's recordings are held together, so the mix is of one moment.
        std::lock_guard<std::mutex> activeLock(source.activeScenes.mutex);
        const auto& active = source.activeScenes.value;
        // The number of scenes is known just at run time, so the locks live in a vector until the
        // mix is done. They are taken in list order, X before Y. A scene must not be listed twice,
        // since its mutex would then be locked a second time by this thread.
        std::vector<std::unique_lock<std::mutex>> recordingLocks;
        recordingLocks.reserve(active.size() * 2);
        for (const auto& s : active)
        {
            if (s == nullptr)
            {
                std::printf("nullptr: updateView_CurrentVisualisationData()\n");
                continue;
            }
            recordingLocks.emplace_back(s->automationData.automation_X.mutex);
            recordingLocks.emplace_back(s->automationData.automation_Y.mutex);
        }

        for (std::size_t t = 0; t < pointCount; ++t)
        {
            const float u = static_cast<float>(t) / static_cast<float>(pointCount);
            for (const auto& s : active)
            {
                if (s == nullptr)
                    continue;
                const float w = fadeWeight(*s);
                // A weighted sum: a scene at 0.4 with weight 0.75 and one at 0.8 with weight 0.25
                // give 0.3 + 0.2 = 0.5. A scene with an empty recording adds 0, as sampleAt
                // returns that.
                mixX[t] += w * sampleAt(s->automationData.automation_X.value, u);
                mixY[t] += w * sampleAt(s->automationData.automation_Y.value, u);
            }
        }

        for (const auto& s : active)
            if (s == nullptr)
                std::printf("nullptr: updateView_CurrentVisualisationData() 2\n");
        recordingLocks.clear();
    }

    target.hasData.value.store(true);
    // The recordings are free again by now, so writing the path does not hold up a recorder.
    std::lock_guard<std::mutex> targetLock(target.mutex);
    const PointTransform transform(data.dataModel.main.session.transform);
    for (std::size_t t = 0; t < pointCount; ++t)
        target.points[t] = transform.apply(mixX[t], mixY[t]);
}

// Does the postponed work in a fixed order: rebuild the entries, copy the outputs into them,
// resample the current scene, then mix the current path. A pass with no flag set and nothing
// moving just compares the outputs.
void VisualisationController::refresh()
{
    // Reads and clears the flag in one step, so a request made during the rebuild is kept for the
    // next pass.
    if (rebuildPending.exchange(false))
    {
        updateVisualisation_All_TS();
        _recomputeCurrentVisualisation();
    }
    // Copied into the entries the rebuild made, and before the announcements below, which
    // show them too: only when there is none are they announced on their own, so that the pad
    // is woken once.
    const bool outputsMoved = _copyLayerOutputs();
    bool announced = false;
    if (sceneRefreshPending.exchange(false))
    {
        _refreshCurrentScene();
        announced = true;
    }

    const auto& transform = data.dataModel.main.session.transform;
    const bool fading = layer != nullptr && isAnyActiveSceneInTransition(*layer);
    const bool moving = fading || transform.motionMove.get() || transform.motionRotate.get() ||
                        transform.motionScale.get() || transform.motionClip.get();

    auto& pad = data.viewModel.mainView.xyView;
    // Cleared before the work, so a change announced meanwhile is drawn by the next refresh.
    const bool pending = refreshPending.exchange(false);
    if (moving || pending)
    {
        _recomputeCurrentVisualisation();
        pad.currentVisualisationChanged.perform();
        announced = true;
    }
    // Asks for the next pass as long as a fade runs or a motion is on. The request left by the
    // last moving pass gives one more after the movement ends, and that one draws the final state.
    if (moving)
        requestRefresh();

    if (outputsMoved && !announced)
        pad.layerOutputsChanged.perform();
}

bool VisualisationController::_copyLayerOutputs()
{
    auto& pad = data.viewModel.mainView.xyView;
    auto& layers = data.dataModel.main.session.group.layers;
    std::lock_guard<std::mutex> padLock(pad.layersMutex);
    std::lock_guard<std::mutex> listLock(layers.mutex);
    // Different sizes mean the entries belong to an older layer list, so an index could point at
    // the wrong layer; the copy waits until they have been rebuilt.
    if (pad.layers.size() != layers.value.size())
        return false;
    bool changed = false;
    const auto copy = [&changed](auto& to, auto value) {
        // exchange returns the old value, so storing and comparing are one step, and unchanged
        // outputs do not wake the pad.
        if (to.value.exchange(value) != value)
            changed = true;
    };
    for (std::size_t n = 0; n < layers.value.size(); ++n)
    {
        const Layer* projectLayer = layers.value[n].get();
        auto* entry = pad.layers[n].get();
        if (projectLayer == nullptr || entry == nullptr)
            continue;
        copy(entry->x, projectLayer->outputX.get());
        copy(entry->y, projectLayer->outputY.get());
        // The layer's hit output is a number, and anything other than 0 counts as pressed.
        copy(entry->hit, projectLayer->outputHit.get() != 0.0f);
    }
    return changed;
}

} // namespace orvalund
