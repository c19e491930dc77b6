#pragma once

// A running instance's data with a project of marked layers and scenes, and a stand-in for
// the owner that rebuilds the layer editor whenever the selection or the layer list changes.

#include "app/engine/ControllerData.h"
#include "app/ui/LayerEditor.h"
#include "tests/support/FakeMIDIDevices.h"

#include "tests/support/ThreadProbes.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace OvfTest
{

// Layers are told apart by their hue (layer id, from 1; a fresh layer has 0), scenes by their
// transition time (layer id * 100 + scene index), so a reordering shows in the ids.
inline float layerId(const orvalund::Layer& layer)
{
    return layer.hue.get();
}

inline float sceneId(const orvalund::Scene& scene)
{
    return scene.transitionTime.get();
}

struct ControllerDataFixture
{
    ControllerDataFixture() : data(false, std::make_shared<FakeMIDIDeviceSystem>()) {}

    orvalund::Main& main() { return data.dataModel.main; }
    orvalund::SharedList<orvalund::Layer>& layers() { return data.dataModel.main.session.group.layers; }

    // Replaces the project's layers without performing anything, as a loaded project does.
    void makeProject(std::size_t layerCount, std::size_t sceneCount)
    {
        std::vector<std::shared_ptr<orvalund::Layer>> list;
        for (std::size_t l = 0; l < layerCount; ++l)
        {
            auto layer = std::make_shared<orvalund::Layer>();
            layer->hue.value.store(static_cast<float>(l + 1));
            layer->scenes.value.clear();
            for (std::size_t s = 0; s < sceneCount; ++s)
            {
                auto scene = std::make_shared<orvalund::Scene>();
                scene->transitionTime.value.store(static_cast<float>((l + 1) * 100 + s));
                layer->scenes.value.push_back(scene);
            }
            list.push_back(layer);
        }
        layers().swapIn(list);
    }

    std::vector<float> layerIds()
    {
        std::vector<float> ids;
        for (const auto& layer : layers().copy())
            ids.push_back(layerId(*layer));
        return ids;
    }

    std::vector<float> sceneIds(std::size_t layerIndex)
    {
        std::vector<float> ids;
        for (const auto& scene : layers().copy().at(layerIndex)->scenes.copy())
            ids.push_back(sceneId(*scene));
        return ids;
    }

    ControllerDataFixture(const ControllerDataFixture&) = delete;
    ControllerDataFixture& operator=(const ControllerDataFixture&) = delete;

    orvalund::ControllerData data;
};

// Does what the owner of the controllers does on a change of the current scene, the current
// layer or the layer list: a new layer editor for the current selection, built before the old
// one goes, then the layer slider placed on the current layer.
class EditorHost
{
public:
    explicit EditorHost(orvalund::ControllerData& d)
        : data(d),
          onScene(d.dataModel.main.currentScene.action, [this] { rebuild(); }),
          onLayer(d.dataModel.main.currentLayer.action, [this] { rebuild(); }),
          onLayers(d.dataModel.main.session.group.layers.action, [this] { rebuild(); })
    {
    }

    void rebuild()
    {
        auto& main = data.dataModel.main;
        auto fresh = std::make_unique<orvalund::LayerEditor>(data, main.getCurrentScenePtr(),
                                                             main.getCurrentLayerPtr());
        editor.swap(fresh);
        fresh.reset();
        ++rebuilds;

        auto& slider = data.viewModel.setupView.layerSlider;
        if (slider.maximum != slider.minimum)
        {
            slider.position = (static_cast<float>(main.currentLayer.get()) - slider.minimum) /
                              (slider.maximum - slider.minimum);
            slider.update.perform();
        }
    }

    int rebuilds = 0;

private:
    orvalund::ControllerData& data;
    std::unique_ptr<orvalund::LayerEditor> editor;
    Vantaform::SubscribeActionFunction onScene;
    Vantaform::SubscribeActionFunction onLayer;
    Vantaform::SubscribeWithoutUpdateToActionFunction onLayers;
};

inline bool listsAreUnlocked(orvalund::SharedList<orvalund::Layer>& layers)
{
    return layerListsAreUnlocked(layers, &orvalund::Layer::scenes);
}

} // namespace OvfTest
