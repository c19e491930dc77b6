#include "app/engine/TransitionsController.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace orvalund
{

namespace
{
// Settles every running fade one way or the other. Progress is written under the active
// list's lock, as the engine's tick writes it; its action is performed only once every lock
// is released, because its listeners may take the same locks.
bool settleRunningTransitions(Main& main, bool finish, const char* nullLine)
{
    std::vector<std::shared_ptr<Scene>> changed;
    {
        auto& layers = main.session.group.layers;
        std::lock_guard<std::mutex> listLock(layers.mutex);
        for (const auto& layer : layers.value)
        {
            if (layer == nullptr)
            {
                std::printf("%s\n", nullLine);
                std::fflush(stdout);
                continue;
            }
            std::lock_guard<std::mutex> activeLock(layer->activeScenes.mutex);
            for (const auto& scene : layer->activeScenes.value)
            {
                if (scene == nullptr)
                {
                    std::printf("%s\n", nullLine);
                    std::fflush(stdout);
                    continue;
                }
                TransitionState next;
                switch (static_cast<TransitionState>(scene->transitionState.get()))
                {
                    case TransitionState::fadeIn: next = finish ? TransitionState::on : TransitionState::off; break;
                    case TransitionState::fadeOut: next = finish ? TransitionState::off : TransitionState::on; break;
                    default: continue;
                }
                scene->transitionState.value.store(static_cast<std::uint64_t>(next));
                scene->transitionProgress.value.store(0.0f);
                changed.push_back(scene);
            }
        }
    }
    for (const auto& scene : changed)
        scene->transitionProgress.action.perform();
    return !changed.empty();
}
} // namespace

bool finishRunningTransitions(Main& main)
{
    return settleRunningTransitions(main, true, "nullptr: _jumpForLayer()");
}

bool revertRunningTransitions(Main& main)
{
    return settleRunningTransitions(main, false, "nullptr: _cancelForLayer()");
}

std::string TransitionsController::overrideTimeCaption(float t)
{
    // Not a number or endless: no time to show (and no integer to convert it to).
    if (!std::isfinite(t) || t < 0.0f)
        return {};
    char buffer[64];
    if (t < 1.0f)
    {
        const float ms = std::floor(t * 1000.0f);
        std::snprintf(buffer, sizeof(buffer), "%d ms", static_cast<int>(ms));
        return buffer;
    }
    // Single precision throughout, so 1.05 (stored just below) shows as 1.04 s.
    const float whole = std::floor(t);
    float hundredths = std::floor((t - whole) * 100.0f);
    if (hundredths > 99.0f)
        hundredths = 99.0f;
    std::snprintf(buffer, sizeof(buffer), "%.0f.%02d s", static_cast<double>(whole), static_cast<int>(hundredths));
    return buffer;
}

void setSceneStepsEnabled(ControllerData& data)
{
    auto& main = data.dataModel.main;
    const auto layer = main.getCurrentLayerPtr();
    const bool enabled = layer != nullptr && layer->scenes.size() > 1 && !main.hasActiveTransition.get();
    auto& page = data.viewModel.mainView;
    page.sceneStartButton.enabled = enabled;
    page.sceneMinusButton.enabled = enabled;
    page.scenePlusButton.enabled = enabled;
}

TransitionsController::TransitionsController(ControllerData& d, std::shared_ptr<IMessageThread> thread)
    : data(d),
      messageThread(std::move(thread)),
      relay(messageThread != nullptr ? std::optional<PageRelay>(std::in_place, TickSource::timer,
                                                                [this](std::uint32_t) { _dispatchFadeControls(); })
                                     : std::optional<PageRelay>()),
      bind_overrideTransition(d.viewModel.mainView.overrideTransitionButton.up,
                              d.dataModel.main.session.overrideTransportTransition,
                              d.viewModel.mainView.overrideTransitionButton.toggle),
      bind_overrideTime(d.dataModel.main.session.overrideTransportTransitionTime,
                        d.viewModel.mainView.overrideTimeSlider),
      update_overrideTimeSlider(d.dataModel.main.session.overrideTransportTransitionTime.action,
                                [this] { _updateOverrideTimeSlider(); }),
      update_previousScene(d.dataModel.main.currentScene.action, [this] { _updatePreviousScene(); }),
      action_jump(d.viewModel.mainView.jumpButton.down, [this] { _jump(); }),
      action_cancel(d.viewModel.mainView.cancelButton.down, [this] { _cancel(); }),
      update_hasActiveTransition(d.dataModel.main.hasActiveTransition.action, [this] { _updateHasActiveTransition(); })
{
}

TransitionsController::~TransitionsController()
{
    // A write already queued on the message thread does nothing from here on; one running now
    // is waited for.
    std::lock_guard<std::mutex> lock(liveness->mutex);
    liveness->controller = nullptr;
}

void TransitionsController::flushPageWrites()
{
    if (relay)
        relay->flush();
}

void TransitionsController::_updateOverrideTimeSlider()
{
    data.viewModel.mainView.overrideTimeSlider.caption = overrideTimeCaption(
        data.dataModel.main.session.overrideTransportTransitionTime.get());
}

void TransitionsController::_updatePreviousScene()
{
    previousScene.store(lastScene.load());
    lastScene.store(data.dataModel.main.currentScene.get());
}

void TransitionsController::_jump()
{
    finishRunningTransitions(data.dataModel.main);
}

void TransitionsController::_cancel()
{
    auto& main = data.dataModel.main;
    revertRunningTransitions(main);
    // Reselecting swaps the pair through _updatePreviousScene, so a second cancel returns.
    main.currentScene.set(previousScene.load());
}

void TransitionsController::_updateHasActiveTransition()
{
    if (messageThread == nullptr || messageThread->isCurrentThread())
        _writeFadeControls();
    else
        relay->request(1);
}

// On the relay's thread.
void TransitionsController::_dispatchFadeControls()
{
    messageThread->callAsync([token = liveness] {
        std::lock_guard<std::mutex> lock(token->mutex);
        if (token->controller != nullptr)
            token->controller->_writeFadeControls();
    });
}

// Reads the flag as it is now: a batch of starts and ends shows the latest.
void TransitionsController::_writeFadeControls()
{
    const bool running = data.dataModel.main.hasActiveTransition.get();
    auto& page = data.viewModel.mainView;

    page.jumpButton.enabled = running;
    page.jumpButton.enabledChanged.perform();
    page.cancelButton.enabled = running;
    page.cancelButton.enabledChanged.perform();

    page.gotoButton.enabled = !running;
    page.gotoButton.enabledChanged.perform();
    page.gotoSlider.enabled.set(!running);
    // The scene steps also need more than one scene: a fade's end must not enable them on a
    // list of one.
    setSceneStepsEnabled(data);
    page.sceneStartButton.enabledChanged.perform();
    page.sceneMinusButton.enabledChanged.perform();
    page.scenePlusButton.enabledChanged.perform();

    // The pad takes no touches while a fade runs.
    page.xyView.enabled.set(!running);
}

} // namespace orvalund
