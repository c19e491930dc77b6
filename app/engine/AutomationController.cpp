#include "app/engine/AutomationController.h"
#include "app/engine/ProcessingThread.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace orvalund
{

AutomationController::AutomationController(ControllerData& d)
    : data(d),
      announceInputs([this] { announceEngineInputChange(data); }),
      announceRecording([this] {
          const bool recording = data.dataModel.main.recording.get();
          if (recordingAnnounced.exchange(recording) != recording)
              announceEngineInputChange(data);
      })
{
    // Buffers for the messages of a block longer than any before it (the first after a new
    // project or selection sends every layer's three values), made here rather than on the
    // processing thread; room for parking every buffer there will be.
    spareBytes.reserve(4 * readyMessageBuffers);
    for (std::size_t i = 0; i < readyMessageBuffers; ++i)
        spareBytes.push_back(std::vector<std::uint8_t>(3));
    // While a whole project is read its keys come one by one; it is followed once, at its end.
    // Each rebuild is announced once it is done: it is where fades start and new players send
    // their first values.
    update_currentScene = std::make_unique<Vantaform::SubscribeActionFunction>(data.dataModel.main.currentScene.action,
                                                                               [this] {
                                                                                   if (!isReadingWholeProject(data))
                                                                                       _updateCurrentScene();
                                                                               });
    // A layer moved or removed can take the current layer's place without a selection action.
    update_layers = std::make_unique<Vantaform::SubscribeActionFunction>(
        data.dataModel.main.session.group.layers.action, [this] {
            if (!isReadingWholeProject(data))
                _updateCurrentScene();
        });
    update_currentLayer = std::make_unique<Vantaform::SubscribeWithoutUpdateToActionFunction>(
        data.dataModel.main.currentLayer.action, [this] {
            if (isReadingWholeProject(data))
                return;
            _followSelection();
            announceEngineInputChange(data);
        });
    update_wholeProject = std::make_unique<Vantaform::SubscribeWithoutUpdateToActionFunction>(
        data.wholeProjectRead, [this] { _updateCurrentScene(); });

    // The performer's values hold the current scene's hold mode, toggle, trigger, direction,
    // start, end and speed, which the scene editor keeps in step with the scene whoever changes
    // it; with the touch, the transform, the port and the recording switch they are what other
    // threads change for the engine between selections.
    auto& main = data.dataModel.main;
    auto& controls = main.controls;
    auto& transform = main.session.transform;
    for (auto* action : { &controls.touchX.action,   &controls.touchY.action,
                          &controls.touchHit.action, &controls.holdMode.action,
                          &controls.toggle.action,   &controls.trigger.action,
                          &controls.reverse.action,  &controls.ping.action,
                          &controls.start.action,    &controls.end.action,
                          &controls.speed.action,    &transform.moveX.action,
                          &transform.moveY.action,   &transform.rotate.action,
                          &transform.scale.action,   &transform.flipX.action,
                          &transform.flipY.action,   &transform.centerX.action,
                          &transform.centerY.action, &data.dataModel.midiOutput.action })
        announceInputs.subscribeWithoutUpdateTo(*action);
    announceRecording.subscribeWithoutUpdateTo(main.recording.action);
}

AutomationController::~AutomationController()
{
    // No rebuild can start once these are gone.
    update_wholeProject.reset();
    update_currentLayer.reset();
    update_layers.reset();
    update_currentScene.reset();
    sceneRecorder.reset();
    for (auto& player : layerPlayers)
        player.reset();
    layerPlayers.clear();
}

void AutomationController::prepare(const std::uint64_t&, const std::uint64_t&)
{
    ensureControlFrequency(data.dataModel);
}

void AutomationController::process(const Tessvar::BusReference& in, Tessvar::BusReference& out,
                                   std::uint64_t numSamples)
{
    const ProcessingThreadScope processing;
    {
        std::lock_guard<std::mutex> lock(layerPlayersMutex);
        _startBlock(numSamples);
        for (auto& player : layerPlayers)
            player->processBlock(block, numSamples);
        if (block.current != nullptr)
            block.current->_catchUpFades(block.blockFadeSteps);
    }
    {
        std::lock_guard<std::mutex> lock(sceneRecorderMutex);
        if (sceneRecorder != nullptr)
            sceneRecorder->process(in, out, numSamples);
    }
    if (data.dataModel.isStandalone.value)
        _standaloneMidiOutput();
}

void AutomationController::_startBlock(std::uint64_t numSamples)
{
    auto& main = data.dataModel.main;
    block.lookUp(main);
    block.fadeSteps = 0;
    for (auto& player : layerPlayers)
        player->fadeStepsTaken = 0;
    block.current = nullptr;
    if (!_playersAreTheLayers())
        return;
    // Every player runs the same frames in this block.
    const LayerPlayer& first = *layerPlayers.front();
    const std::uint64_t framesEach = (first.sceneActivation.frameCounter + numSamples) / first.frameInterval;
    block.blockFadeSteps = framesEach * layerPlayers.size();
    const std::uint64_t index = main.currentLayer.get();
    block.current = layerPlayers[std::min<std::uint64_t>(index, layerPlayers.size() - 1)].get();
}

// Whether the players stand for the project's layers one to one and in order, with their frames
// in step: then every frame of a player is one fade step for every layer (see EngineBlock).
bool AutomationController::_playersAreTheLayers()
{
    if (layerPlayers.empty() || playersShareALayer)
        return false;
    const LayerPlayer& first = *layerPlayers.front();
    if (first.sceneActivation.frameCounter >= first.frameInterval)
        return false;
    for (const auto& player : layerPlayers)
    {
        if (player->sceneActivation.frameCounter != first.sceneActivation.frameCounter ||
            player->frameInterval != first.frameInterval ||
            player->sceneActivation.frameSeconds != first.sceneActivation.frameSeconds)
            return false;
    }
    auto& layers = data.dataModel.main.session.group.layers;
    std::lock_guard<std::mutex> lock(layers.mutex);
    if (layers.value.size() != layerPlayers.size())
        return false;
    for (std::size_t i = 0; i < layerPlayers.size(); ++i)
        if (layers.value[i] != layerPlayers[i]->layer)
            return false;
    return true;
}

void AutomationController::_standaloneMidiOutput()
{
    std::lock_guard<std::mutex> lock(layerPlayersMutex);
    Tessvar::MIDIDataModel* port = nullptr;
    try
    {
        port = &data.midiPorts.dataModelForPort(0);
    }
    catch (const std::runtime_error&)
    {
        // No port 0 (an instance built without one): nothing can be sent, but the lists
        // must not grow without end.
    }
    for (auto& player : layerPlayers)
    {
        auto& messages = player->layerOutput->messages;
        if (port != nullptr)
        {
            for (const auto& message : messages)
            {
                const auto& bytes = message.bytes;
                port->controlChanges.push({ static_cast<std::uint8_t>(bytes.at(0) - 0xAF), bytes.at(1), bytes.at(2) });
            }
        }
        messages.clear();
    }
}

void AutomationController::processRawMIDIOutput(std::vector<Tessvar::TimedRawMIDIData>& list)
{
    if (list.capacity() < 128)
        list.reserve(128);

    // The list's records are written over, keeping their byte buffers, and the buffers of the
    // records left over wait in spareBytes for a longer list: once a block's worth has been
    // collected, collecting allocates nothing.
    std::size_t count = 0;
    std::lock_guard<std::mutex> lock(layerPlayersMutex);
    for (auto& player : layerPlayers)
    {
        auto& messages = player->layerOutput->messages;
        for (const auto& message : messages)
        {
            if (count == list.size())
            {
                list.emplace_back();
                if (!spareBytes.empty())
                {
                    list.back().bytes = std::move(spareBytes.back());
                    spareBytes.pop_back();
                }
            }
            auto& record = list[count++];
            record.sampleOffset = message.sampleOffset;
            record.bytes.assign(message.bytes.begin(), message.bytes.end());
        }
        messages.clear();
    }
    // Room for every buffer there is, taken when the list has grown (which allocated anyway),
    // so that parking them for a shorter list allocates nothing.
    if (spareBytes.capacity() < spareBytes.size() + list.size())
        spareBytes.reserve(spareBytes.size() + list.size());
    while (list.size() > count)
    {
        spareBytes.push_back(std::move(list.back().bytes));
        list.pop_back();
    }
}

void AutomationController::_updateCurrentScene()
{
    _followSelection();
    _updateLayers();
    announceEngineInputChange(data);
}

bool AutomationController::isAtRest()
{
    auto& main = data.dataModel.main;
    // A recording takes the touch at every step; a fade's end still changes the fade controls.
    if (main.recording.get() || main.hasActiveTransition.get())
        return false;
    std::lock_guard<std::mutex> lock(layerPlayersMutex);
    for (auto& player : layerPlayers)
        if (!player->isAtRest())
            return false;
    return true;
}

void AutomationController::_followSelection()
{
    std::unique_ptr<SingleSceneRecorder> old;
    {
        std::lock_guard<std::mutex> lock(sceneRecorderMutex);
        auto& main = data.dataModel.main;
        auto scene = main.getCurrentScenePtr();
        auto layer = main.getCurrentLayerPtr();
        if (sceneRecorder == nullptr || sceneRecorder->scene != scene || sceneRecorder->layer != layer)
        {
            old = std::move(sceneRecorder);
            // Without a current scene there is nothing to record into.
            if (scene != nullptr)
                sceneRecorder = std::make_unique<SingleSceneRecorder>(data, std::move(scene), std::move(layer));
        }
    }
    // Destroyed outside the lock.
    old.reset();
}

void AutomationController::_updateLayers()
{
    std::lock_guard<std::mutex> lock(layerPlayersMutex);

    // Where each layer's first active scene had got to. The layers are held until the end,
    // so that a freed layer's address cannot be mistaken for a new one.
    std::vector<std::pair<std::shared_ptr<Layer>, float>> positions;
    positions.reserve(layerPlayers.size());
    for (const auto& player : layerPlayers)
    {
        std::lock_guard<std::mutex> playersLock(player->scenePlayersMutex);
        const float position = player->scenePlayers.empty() ? 0.0f
                                                            : player->scenePlayers.front()->playerX.position.load();
        positions.emplace_back(player->layer, position);
    }

    for (auto& player : layerPlayers)
        player.reset();
    layerPlayers.clear();

    const auto layers = data.dataModel.main.session.group.layers.copy();
    layerPlayers.reserve(layers.size());
    for (const auto& layer : layers)
    {
        if (layer == nullptr)
        {
            std::printf("nullptr: _updateLayers()\n");
            std::fflush(stdout);
            continue;
        }
        layerPlayers.push_back(std::make_unique<LayerPlayer>(data, layer));
    }
    // A layer listed twice has two players, each of which would give it the shared fade steps.
    std::vector<const Layer*> played;
    for (const auto& player : layerPlayers)
        played.push_back(player->layer.get());
    std::sort(played.begin(), played.end());
    playersShareALayer = std::adjacent_find(played.begin(), played.end()) != played.end();

    // A scene that starts fading in continues the motion where the layer's first active
    // scene had got to, unless it retriggers.
    for (auto& player : layerPlayers)
    {
        const auto remembered = std::find_if(positions.begin(), positions.end(),
                                             [&](const auto& entry) { return entry.first == player->layer; });
        if (remembered == positions.end())
            continue;
        std::lock_guard<std::mutex> playersLock(player->scenePlayersMutex);
        if (player->scenePlayers.size() < 2)
            continue;
        auto& incoming = *player->scenePlayers[1];
        if (incoming.scene->retrigger.get())
            continue;
        const float position = remembered->second;
        incoming.playerX.position.store(position);
        incoming.playerX.processPlaybackPosition();
        incoming.playerY.position.store(position);
        incoming.playerY.processPlaybackPosition();
        std::printf("set scene time time %f\n", static_cast<double>(position));
        std::fflush(stdout);
    }
}

} // namespace orvalund
