#pragma once

// The engine proper: one layer player per layer and one recorder for the current scene,
// ticked sample by sample, with the layers' Control Change messages moved out at the end
// of every block.

#include "app/engine/ControllerData.h"
#include "app/engine/LayerPlayer.h"
#include "app/engine/ScenePlayers.h"
#include "extras/IAudioProcessor.h"
#include "framework/core/Action.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace orvalund
{

class AutomationController : public Tessvar::IAudioProcessor
{
public:
    explicit AutomationController(ControllerData& data);
    ~AutomationController() override;

    AutomationController(const AutomationController&) = delete;
    AutomationController& operator=(const AutomationController&) = delete;

    void reset() override {}
    // Turns a control frequency of 0 into 60; nothing else depends on the rate or block size.
    void prepare(const std::uint64_t& sampleRate, const std::uint64_t& blockSize) override;
    // Runs every layer player, then the recorder, over the block; in the application the
    // messages then go to MIDI port 0. Neither reads `in` nor writes `out`.
    void process(const Tessvar::BusReference& in, Tessvar::BusReference& out, std::uint64_t numSamples) override;
    // Replaces `list` with the layers' messages, grouped by layer, and empties the layers' lists.
    // The list's records and their byte buffers are reused.
    void processRawMIDIOutput(std::vector<Tessvar::TimedRawMIDIData>& list) override;

    // Between blocks: whether the coming blocks would send nothing and change nothing unless
    // another thread changes something. Nothing plays, records or fades, and no message waits.
    // Anything that ends that is announced on data.engineInputChanged (see announceInputs).
    bool isAtRest();

    void _standaloneMidiOutput();
    void _updateLayers();

    ControllerData& data;
    std::vector<std::unique_ptr<LayerPlayer>> layerPlayers;
    std::mutex layerPlayersMutex;
    std::unique_ptr<SingleSceneRecorder> sceneRecorder;
    std::mutex sceneRecorderMutex;
    std::unique_ptr<Vantaform::SubscribeActionFunction> update_currentScene;
    std::unique_ptr<Vantaform::SubscribeActionFunction> update_layers;
    // The current layer changes on its own too (the main layer button, the layer slider), and
    // a whole project read is followed once it is all in.
    std::unique_ptr<Vantaform::SubscribeWithoutUpdateToActionFunction> update_currentLayer;
    std::unique_ptr<Vantaform::SubscribeWithoutUpdateToActionFunction> update_wholeProject;
    // Announces the changes of values the engine reads that another thread makes (the current
    // layer's MIDI settings are the scene recorder's).
    Vantaform::ActionFunction announceInputs;
    // The recording switch is rewritten with every touch of the pad; only a change is news.
    Vantaform::ActionFunction announceRecording;
    std::atomic<bool> recordingAnnounced { false };

private:
    void _updateCurrentScene();
    // Replaces the recorder when the current scene or the current layer is no longer its own.
    void _followSelection();
    void _startBlock(std::uint64_t numSamples);
    bool _playersAreTheLayers();

    // What the players share in a block; under layerPlayersMutex.
    EngineBlock block;
    // Whether two players play the same layer (a list holding it twice); under layerPlayersMutex.
    bool playersShareALayer = false;
    // Byte buffers of collected records that the host's list no longer holds; under
    // layerPlayersMutex.
    std::vector<std::vector<std::uint8_t>> spareBytes;
    static constexpr std::size_t readyMessageBuffers = 64;
};

} // namespace orvalund
