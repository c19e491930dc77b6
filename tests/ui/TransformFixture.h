#pragma once

// A running instance's data with a transform controller over it, and a stand-in for the pad
// view that performs touches the way the pad does: values and deltas first, then actions.

#include "app/ui/TransformController.h"
#include "tests/ui/LayersScenesFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace OvfTest
{

class TransformFixture : public ControllerDataFixture
{
public:
    TransformFixture() : controller(std::make_unique<orvalund::TransformController>(data)) {}

    orvalund::Transform& transform() { return data.dataModel.main.session.transform; }
    orvalund::ViewModel::MainView& view() { return data.viewModel.mainView; }
    orvalund::ViewModel::XYView& pad() { return data.viewModel.mainView.xyView; }
    std::shared_ptr<orvalund::Scene> currentScene() { return data.dataModel.main.getCurrentScenePtr(); }

    void chooseMode(std::uint64_t mode)
    {
        view().transformModeSwitch.hitIndex = mode;
        view().transformModeSwitch.down.perform();
    }

    void press(Vantaform::ViewModel::Button& button) { button.down.perform(); }

    // Pad positions are given as the hit gives them: fractions of the pad, y down.
    void touchDown(float x, float y)
    {
        pad().deltaX.value.store(0.0f);
        pad().deltaY.value.store(0.0f);
        pad().deltaX.action.perform();
        pad().deltaY.action.perform();
        lastX = x;
        lastY = y;
        pad().touchHit.value.store(true);
        pad().touchX.value.store(std::clamp(x, 0.0f, 1.0f));
        pad().touchY.value.store(std::clamp(1.0f - y, 0.0f, 1.0f));
        pad().pressX.value.store(x);
        pad().pressY.value.store(y);
        pad().touchX.action.perform();
        pad().touchY.action.perform();
        pad().touchHit.action.perform();
    }

    void touchMove(float x, float y)
    {
        pad().deltaX.value.store(std::clamp(x - lastX, -1.0f, 1.0f));
        pad().deltaY.value.store(-std::clamp(y - lastY, -1.0f, 1.0f));
        lastX = x;
        lastY = y;
        pad().deltaX.action.perform();
        pad().deltaY.action.perform();
        pad().touchX.value.store(std::clamp(x, 0.0f, 1.0f));
        pad().touchY.value.store(std::clamp(1.0f - y, 0.0f, 1.0f));
        pad().touchX.action.perform();
        pad().touchY.action.perform();
    }

    void touchUp()
    {
        pad().touchHit.value.store(false);
        pad().touchHit.action.perform();
    }

    // A press, one drag by (dx, dy) in pad fractions (dy upward), and the release.
    void drag(float dx, float dy)
    {
        touchDown(0.5f, 0.5f);
        touchMove(0.5f + dx, 0.5f - dy);
        touchUp();
    }

    // One step of the motion recorders.
    void step()
    {
        for (std::uint64_t i = 0; i < Vantaform::automationStepDivider; ++i)
            controller->processTick();
    }

    // The six transform values: moveX, moveY, rotate, scale, flipX, flipY.
    std::array<float, 6> values()
    {
        auto& t = transform();
        return { t.moveX.get(), t.moveY.get(), t.rotate.get(), t.scale.get(), t.flipX.get(), t.flipY.get() };
    }

    // The six recordings in the same order.
    std::array<Vantaform::FloatVectorValue*, 6> recordings()
    {
        auto& t = transform();
        return { &t.automation_MoveX, &t.automation_MoveY, &t.automation_Rotate,
                 &t.automation_Scale, &t.automation_FlipX, &t.automation_FlipY };
    }

    std::array<std::size_t, 6> recordingSizes()
    {
        std::array<std::size_t, 6> sizes {};
        const auto all = recordings();
        for (std::size_t i = 0; i < all.size(); ++i)
            sizes[i] = all[i]->copy().size();
        return sizes;
    }

    // Gives every transform value a non-neutral value and every recording some points,
    // without performing anything.
    void disturb()
    {
        auto& t = transform();
        const std::array<float, 6> v { 0.3f, -0.2f, 0.1f, 0.4f, 0.2f, -0.5f };
        std::array<Vantaform::AtomicFloatValue*, 6> targets { &t.moveX, &t.moveY, &t.rotate,
                                                              &t.scale, &t.flipX, &t.flipY };
        for (std::size_t i = 0; i < targets.size(); ++i)
            targets[i]->value.store(v[i]);
        for (auto* r : recordings())
        {
            std::lock_guard<std::mutex> lock(r->mutex);
            r->value = { 0.1f, 0.2f, 0.3f };
        }
        t.updateMatrix();
    }

    static constexpr std::array<float, 6> neutral { 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f };

    float lastX = 0.0f;
    float lastY = 0.0f;
    std::unique_ptr<orvalund::TransformController> controller;
};

} // namespace OvfTest
