#pragma once

// The engine's per-layer worker: mixes the layer's active scenes, applies the current scene's
// hold mode and the session transform, and hands the outputs to the layer's CC output.

#include "app/engine/ActiveScenesController.h"
#include "app/engine/ControllerData.h"
#include "app/engine/LayerMIDIOutput.h"
#include "app/engine/ScenePlayers.h"
#include "app/model/DataModel.h"

#include <array>
#include <memory>
#include <mutex>
#include <vector>

namespace orvalund
{

class LayerPlayer;

// What a block's layer players share: looked up once for all of them, and their fade steps.
struct EngineBlock
{
    // The current scene and the transform's matrix, as the block starts.
    void lookUp(Main& main);

    // The scene whose hold mode applies; keeping it here holds it alive for the block.
    std::shared_ptr<Scene> scene;
    std::array<double, 6> matrix { 1.0, 0.0, 0.0, 0.0, 1.0, 0.0 };

    // Every frame of every layer player advances the fades of every layer of the project by
    // one step. When the players are exactly the project's layers in order, a frame is one
    // more step owed to every layer, and each layer takes its steps when they matter: its
    // player's block start and frames, and at its player's block end the rest of the block's,
    // which nothing on this thread reads afterwards. The current layer, whose fades decide
    // whether a transition runs, follows every frame. Otherwise (`current` null) every frame
    // walks the layer list and steps each layer itself.
    LayerPlayer* current = nullptr;
    // Steps owed to every layer so far, and at the block's end.
    std::uint64_t fadeSteps = 0;
    std::uint64_t blockFadeSteps = 0;
};

class LayerPlayer : public CommonProcessingClass
{
public:
    LayerPlayer(ControllerData& data, std::shared_ptr<Layer> layer);
    ~LayerPlayer() override;

    LayerPlayer(const LayerPlayer&) = delete;
    LayerPlayer& operator=(const LayerPlayer&) = delete;

    // A block on its own: looks up the current scene and the transform's matrix, then runs
    // processBlock.
    void process(const Tessvar::BusReference& in, Tessvar::BusReference& out, std::uint64_t numSamples) override;
    // The base loop over the block, holding the scene players' lock, which each control frame
    // lets go of while it steps the fades.
    void processBlock(EngineBlock& block, std::uint64_t numSamples);
    // One sample; outside a block it looks everything up and takes the scene players' lock itself.
    void sampleTick(const unsigned long long& sampleIndex) override;

    // Rebuilds the scene players from the layer's active list; players of scenes that stay
    // keep their playback positions.
    void _updateScenes();
    // Gives the layer the block's fade steps up to `steps` (see EngineBlock).
    void _catchUpFades(std::uint64_t steps);
    // Between blocks: whether the coming samples would change nothing of this layer unless
    // another thread changes something: no scene player moves, no fade runs, no message waits.
    bool isAtRest();

    std::shared_ptr<Layer> layer;
    std::vector<std::shared_ptr<SingleScenePlayer>> scenePlayers;
    std::mutex scenePlayersMutex;
    std::unique_ptr<LayerMIDIOutput> layerOutput;
    ActiveScenesController sceneActivation;
    // Fade steps the layer has had in the current block.
    std::uint64_t fadeStepsTaken = 0;
    // Declared after everything it touches, destroyed first in the destructor.
    std::unique_ptr<Vantaform::SubscribeActionFunction> update_activeScenes;

private:
    void _layerFrameTick();
    void _frameTickForEveryLayer();
    void _sampleStep(const EngineBlock& block, const unsigned long long& sampleIndex);
    std::uint64_t _samplesBeforeNextChange() const;

    // The block being processed; null between blocks.
    EngineBlock* block = nullptr;
    // The block state of a `process` or `sampleTick` of this player alone.
    EngineBlock ownBlock;
    // The scene players' lock while a block holds it; null otherwise.
    std::unique_lock<std::mutex>* blockLock = nullptr;
};

} // namespace orvalund
