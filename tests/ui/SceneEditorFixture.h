#pragma once

// A scene editor over a project of marked layers and scenes, with hand-driven ticks and flash
// clock, and helpers that operate the main page's controls as their views do.

#include "app/ui/SceneEditor.h"
#include "tests/support/ManualMessageThread.h"
#include "tests/ui/LayersScenesFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace SceneEditorTest
{

using orvalund::Scene;
using orvalund::SceneEditor;
using orvalund::SceneEditorOptions;
using orvalund::TickSource;
using Vantaform::ViewModel::Button;
using Vantaform::ViewModel::NSwitch;

// Counts how often an action is performed, and on which threads.
struct Counter
{
    explicit Counter(Vantaform::Action& a)
        : fn(a, [this] {
              ++count;
              if (std::this_thread::get_id() != owner)
                  ++foreign;
          })
    {
    }
    std::thread::id owner = std::this_thread::get_id();
    std::atomic<int> count { 0 };
    // Performs on another thread than the one that built the counter.
    std::atomic<int> foreign { 0 };
    Vantaform::SubscribeWithoutUpdateToActionFunction fn;
};

class SceneEditorFixture : public ::testing::Test, public OvfTest::ControllerDataFixture
{
protected:
    void SetUp() override { makeProject(2, 3); }
    void TearDown() override { editor.reset(); }

    orvalund::ViewModel::MainView& page() { return data.viewModel.mainView; }
    std::shared_ptr<Scene> scene(std::size_t l, std::size_t s) { return layers().copy().at(l)->scenes.copy().at(s); }
    std::shared_ptr<Scene> current() { return main().getCurrentScenePtr(); }
    Vantaform::AutomationChannelSettings& settings() { return current()->automationData.settings; }

    // What the Controller does on a selection change: the outgoing editor lets go of the
    // performer values, the new editor is built, then the old one goes.
    void rebuild(std::shared_ptr<orvalund::IMessageThread> messageThread = nullptr,
                 TickSource ticks = TickSource::manual)
    {
        SceneEditorOptions options;
        options.ticks = ticks;
        options.messageThread = std::move(messageThread);
        if (editor != nullptr)
            editor->releasePerformerValues();
        auto fresh = std::make_unique<SceneEditor>(data, main().getCurrentScenePtr(), main().getCurrentLayerPtr(),
                                                   options);
        editor.swap(fresh);
        fresh.reset();
    }

    void select(std::uint64_t layerIndex, std::uint64_t sceneIndex)
    {
        main().currentLayer.value.store(layerIndex);
        main().currentScene.value.store(sceneIndex);
        rebuild();
    }

    static void press(Button& b) { b.down.perform(); }
    static void release(Button& b) { b.up.perform(); }
    static void click(Button& b)
    {
        b.down.perform();
        b.up.perform();
    }
    static void releaseAt(NSwitch& s, std::uint64_t hitIndex)
    {
        s.hitIndex = hitIndex;
        s.up.perform();
    }
    static void pressAt(NSwitch& s, std::uint64_t hitIndex)
    {
        s.hitIndex = hitIndex;
        s.down.perform();
    }

    bool triggerLit() { return page().triggerButton.toggle.value; }
    bool smallTriggerLit() { return page().smallTriggerButton.toggle.value; }

    std::unique_ptr<SceneEditor> editor;
};

} // namespace SceneEditorTest
