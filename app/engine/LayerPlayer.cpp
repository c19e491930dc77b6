#include "app/engine/LayerPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvalund
{

namespace
{
std::shared_ptr<Layer> firstLayer(Main& main)
{
    auto& layers = main.session.group.layers;
    std::lock_guard<std::mutex> lock(layers.mutex);
    return layers.value.empty() ? nullptr : layers.value.front();
}

float frameSecondsFor(DataModel& model)
{
    // A control frequency of 0 gives infinite frames: every fade ends at the first frame.
    return 1.0f / static_cast<float>(model.controlFrequency.get());
}

// Outputs and mixes never hold what is not a finite number: such a result leaves the
// stored value as it was.
bool storeIfChanged(Vantaform::AtomicFloatValue& target, float v)
{
    if (!std::isfinite(v) || target.value.load() == v)
        return false;
    target.value.exchange(v);
    target.action.perform();
    return true;
}
} // namespace

LayerPlayer::LayerPlayer(ControllerData& d, std::shared_ptr<Layer> l)
    : CommonProcessingClass(d),
      layer(std::move(l)),
      layerOutput(std::make_unique<LayerMIDIOutput>(firstLayer(d.dataModel.main), layer)),
      sceneActivation(d, layer, frameSecondsFor(d.dataModel))
{
    frameInterval = engineFrameInterval;
    sceneActivation._updateScenesForLayer();
    layer->activeScenes.action.perform();
    update_activeScenes = std::make_unique<Vantaform::SubscribeActionFunction>(layer->activeScenes.action,
                                                                               [this] { _updateScenes(); });
}

LayerPlayer::~LayerPlayer()
{
    // No rebuild may start while the rest goes.
    update_activeScenes.reset();
}

void LayerPlayer::_updateScenes()
{
    std::vector<std::shared_ptr<SingleScenePlayer>> old;
    {
        std::lock_guard<std::mutex> playersLock(scenePlayersMutex);
        std::lock_guard<std::mutex> scenesLock(layer->scenes.mutex);
        std::lock_guard<std::mutex> activeLock(layer->activeScenes.mutex);

        old = scenePlayers;
        const auto& active = layer->activeScenes.value;
        scenePlayers.resize(active.size());
        for (std::size_t n = 0; n < active.size(); ++n)
        {
            if (active[n] == nullptr)
            {
                std::printf("nullptr: Engine: _updateScenes()\n");
                std::fflush(stdout);
                scenePlayers[n] = nullptr;
                continue;
            }
            if (scenePlayers[n] == nullptr || scenePlayers[n]->scene != active[n])
                scenePlayers[n] = std::make_shared<SingleScenePlayer>(active[n]);
        }
        std::erase(scenePlayers, nullptr);
    }
    // `old` goes here, outside the locks, with the players that were replaced or dropped.
}

void EngineBlock::lookUp(Main& main)
{
    scene = main.getCurrentScenePtr();
    matrix = main.session.transform.getMatrix();
}

void LayerPlayer::process(const Tessvar::BusReference&, Tessvar::BusReference&, std::uint64_t numSamples)
{
    ownBlock.lookUp(data.dataModel.main);
    processBlock(ownBlock, numSamples);
}

void LayerPlayer::processBlock(EngineBlock& b, std::uint64_t numSamples)
{
    block = &b;
    // Before the scene players' lock, which is never held with the fade lists' locks.
    _catchUpFades(b.fadeSteps);
    // Locking once per block rather than once per sample keeps the per-sample step free of
    // atomic read-modify-writes; a rebuild of the scene players waits for this layer's block.
    std::unique_lock<std::mutex> lock(scenePlayersMutex);
    blockLock = &lock;
    for (std::uint64_t i = 0; i < numSamples;)
    {
        LayerPlayer::sampleTick(i);
        ++i;
        // Until the next frame or step of a scene player nothing on this thread changes what a
        // sample reads: such a sample would store the values the last one stored and send
        // nothing, so it is only counted. (A value another thread changes meanwhile is read at
        // the next sample that is computed.)
        const std::uint64_t quiet = std::min(_samplesBeforeNextChange(), numSamples - i);
        sceneActivation.frameCounter += quiet;
        for (const auto& player : scenePlayers)
            player->skipSamples(quiet);
        i += quiet;
    }
    // The base loop's frameTick does nothing for a layer player.
    sampleCounter += numSamples;
    blockLock = nullptr;
    lock.unlock();
    if (b.current != nullptr && b.current != this)
        _catchUpFades(b.blockFadeSteps);
    block = nullptr;
}

std::uint64_t LayerPlayer::_samplesBeforeNextChange() const
{
    // The frame runs on the sample that brings the frame counter to the frame interval.
    const std::uint64_t counter = sceneActivation.frameCounter;
    std::uint64_t quiet = counter + 1 >= frameInterval ? 0 : frameInterval - 1 - counter;
    for (const auto& player : scenePlayers)
        quiet = std::min(quiet, player->samplesBeforeStep());
    return quiet;
}

void LayerPlayer::_catchUpFades(std::uint64_t steps)
{
    if (fadeStepsTaken >= steps)
        return;
    sceneActivation._transitionTicksForLayer(*layer, steps - fadeStepsTaken);
    fadeStepsTaken = steps;
}

bool LayerPlayer::isAtRest()
{
    if (!layerOutput->messages.empty())
        return false;
    {
        std::lock_guard<std::mutex> lock(scenePlayersMutex);
        for (const auto& player : scenePlayers)
            if (player->isMoving())
                return false;
    }
    return !hasRunningFade(*layer);
}

void LayerPlayer::_layerFrameTick()
{
    if (block == nullptr || block->current == nullptr)
    {
        _frameTickForEveryLayer();
        return;
    }
    // One more fade step for every layer (see EngineBlock): this player's own layer and the
    // current one take theirs now, so a frame costs the same however many layers there are.
    ++block->fadeSteps;
    _catchUpFades(block->fadeSteps);
    LayerPlayer& current = *block->current;
    current._catchUpFades(block->fadeSteps);
    auto& main = data.dataModel.main;
    const bool running = hasRunningFade(*current.layer);
    if (running != main.hasActiveTransition.get())
        main.hasActiveTransition.set(running);
}

void LayerPlayer::_frameTickForEveryLayer()
{
    auto& main = data.dataModel.main;
    auto& layers = main.session.group.layers;
    bool running = false;
    {
        std::lock_guard<std::mutex> layersLock(layers.mutex);
        for (const auto& each : layers.value)
        {
            if (each == nullptr)
            {
                std::printf("nullptr: transitionTick()\n");
                std::fflush(stdout);
                continue;
            }
            sceneActivation._transitionTickForLayer(*each);
        }

        // The current layer is looked at here, without copying its pointer, so that this
        // thread never holds the last reference to a layer removed meanwhile.
        if (!layers.value.empty())
        {
            const std::size_t last = layers.value.size() - 1;
            const std::uint64_t index = main.currentLayer.get();
            Layer* current = layers.value[index > last ? last : index].get();
            if (current != nullptr)
                running = hasRunningFade(*current);
        }
    }
    if (running != main.hasActiveTransition.get())
        main.hasActiveTransition.set(running);
}

void LayerPlayer::sampleTick(const unsigned long long& sampleIndex)
{
    if (++sceneActivation.frameCounter >= frameInterval)
    {
        sceneActivation.frameCounter = 0;
        // The frame takes the fade lists' locks, never together with the scene players' lock.
        if (blockLock != nullptr)
            blockLock->unlock();
        _layerFrameTick();
        if (blockLock != nullptr)
            blockLock->lock();
    }

    if (blockLock != nullptr)
    {
        _sampleStep(*block, sampleIndex);
        return;
    }
    // A single tick outside a block looks everything up itself.
    ownBlock.lookUp(data.dataModel.main);
    std::lock_guard<std::mutex> lock(scenePlayersMutex);
    _sampleStep(ownBlock, sampleIndex);
}

void LayerPlayer::_sampleStep(const EngineBlock& b, const unsigned long long& sampleIndex)
{
    if (scenePlayers.empty())
        return;

    Layer& L = *layer;
    float mixX = 0.0f;
    float mixY = 0.0f;
    // An empty recording plays nothing: while no weighing scene has played anything (nothing
    // recorded, or not stepped yet since the players were built) there is no mix, and the
    // mix and the outputs it drives in loop and once stay where they were.
    bool playing = false;
    for (const auto& player : scenePlayers)
    {
        player->sampleTick(sampleIndex);
        const float w = transitionWeight(*player->scene);
        mixX += player->outX.get() * w;
        mixY += player->outY.get() * w;
        playing = playing || (w != 0.0f && player->hasPlayed());
    }
    if (playing)
    {
        storeIfChanged(L.mixX, mixX);
        storeIfChanged(L.mixY, mixY);
    }

    const std::uint64_t holdMode = b.scene != nullptr ? b.scene->holdMode.get() : 0;
    auto& controls = data.dataModel.main.controls;

    if (holdMode >= 2 && playing)
    {
        const auto& transform = data.dataModel.main.session.transform;
        const float cx = transform.centerX.get();
        const float cy = transform.centerY.get();
        const float dx = L.mixX.get() - cx;
        const float dy = L.mixY.get() - cy;
        const auto& m = b.matrix;
        const float x = static_cast<float>(m[0] * dx + m[1] * dy + m[2]) + cx;
        const float y = static_cast<float>(m[3] * dx + m[4] * dy + m[5]) + cy;
        storeIfChanged(L.outputX, x);
        storeIfChanged(L.outputY, y);
    }
    else if (holdMode < 2)
    {
        // Only outputY announces a change on this path.
        const float x = controls.touchX.get();
        const float y = controls.touchY.get();
        bool changed = false;
        if (std::isfinite(x) && L.outputX.value.load() != x)
        {
            L.outputX.value.store(x);
            changed = true;
        }
        if (std::isfinite(y) && L.outputY.value.load() != y)
        {
            L.outputY.value.store(y);
            changed = true;
        }
        if (changed)
            L.outputY.action.perform();
    }
    storeIfChanged(L.outputHit, holdMode == 0 ? controls.touchHit.get() : 1.0f);

    auto& out = *layerOutput;
    storeIfChanged(out.valueX, L.outputX.get());
    storeIfChanged(out.valueY, L.outputY.get());
    storeIfChanged(out.valueHit, L.outputHit.get());
    out._outputMIDIValues(sampleIndex);
}

} // namespace orvalund
