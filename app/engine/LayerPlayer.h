#pragma once

// The engine's per-layer worker: mixes the layer's active scenes, applies the current scene's
// hold mode and the session transform, and hands the outputs to the layer's CC output.

#include "app/engine/ControllerData.h"
#include "app/engine/LayerMIDIOutput.h"
#include "app/engine/SceneActivation.h"
#include "app/engine/ScenePlayers.h"
#include "app/model/DataModel.h"

#include <array>
#include <memory>
#include <mutex>
#include <vector>

namespace orvalund
{

class LayerPlayer : public CommonProcessingClass
{
public:
    LayerPlayer(ControllerData& data, std::shared_ptr<Layer> layer);
    ~LayerPlayer() override;

    LayerPlayer(const LayerPlayer&) = delete;
    LayerPlayer& operator=(const LayerPlayer&) = delete;

    // Looks up the current scene and the transform's matrix once for the block, then runs
    // the base loop holding the scene players' lock, which each control frame lets go of
    // while it takes the project's locks.
    void process(const Tessvar::BusReference& in, Tessvar::BusReference& out, std::uint64_t numSamples) override;
    // One sample; outside `process` it takes the scene players' lock itself.
    void sampleTick(const unsigned long long& sampleIndex) override;

    // Rebuilds the scene players from the layer's active list; players of scenes that stay
    // keep their playback positions.
    void _updateScenes();

    std::shared_ptr<Layer> layer;
    std::vector<std::shared_ptr<SingleScenePlayer>> scenePlayers;
    std::mutex scenePlayersMutex;
    std::unique_ptr<LayerMIDIOutput> layerOutput;
    ActiveScenesController sceneActivation;
    // Declared after everything it touches, destroyed first in the destructor.
    std::unique_ptr<Vantaform::SubscribeActionFunction> update_activeScenes;

private:
    void _frameTick();
    void _sampleStep(const unsigned long long& sampleIndex);
    void _refreshBlockState();

    // Looked up once per block: the scene whose hold mode applies and the transform's matrix.
    // Keeping the scene here holds it alive for the block.
    std::shared_ptr<Scene> blockScene;
    std::array<double, 6> blockMatrix { 1.0, 0.0, 0.0, 0.0, 1.0, 0.0 };
    // The scene players' lock while `process` holds it for the block; null otherwise.
    std::unique_lock<std::mutex>* blockLock = nullptr;
};

} // namespace orvalund
