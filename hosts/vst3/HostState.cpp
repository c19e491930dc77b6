#include "hosts/vst3/HostState.h"

#include "extras/ParameterSubscribers.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace orvalund
{

namespace
{
constexpr std::string_view performerHeader = "orvalund-ff performer values 1\n";

std::optional<PerformerValues> readPerformerBlock(std::string_view block)
{
    if (block.substr(0, performerHeader.size()) != performerHeader)
        return std::nullopt;
    const auto j = nlohmann::json::parse(block.substr(performerHeader.size()), nullptr, false);
    if (!j.is_object())
        return std::nullopt;
    PerformerValues values;
    for (auto [key, target] : { std::pair { "touchX", &values.touchX }, std::pair { "touchY", &values.touchY },
                                std::pair { "touchHit", &values.touchHit } })
    {
        const auto it = j.find(key);
        if (it == j.end() || !it->is_number())
            return std::nullopt;
        *target = it->get<float>();
    }
    const auto toggle = j.find("toggle");
    if (toggle == j.end() || !toggle->is_boolean())
        return std::nullopt;
    values.toggle = toggle->get<bool>();
    return values;
}
} // namespace

std::string composeHostState(std::string_view project, const PerformerValues& performer)
{
    const nlohmann::json block = {
        { "touchX", performer.touchX },
        { "touchY", performer.touchY },
        { "touchHit", performer.touchHit },
        { "toggle", performer.toggle },
    };
    std::string state(project);
    state.push_back('\0');
    state.append(performerHeader);
    state.append(block.dump());
    return state;
}

HostStateParts splitHostState(std::string_view state)
{
    const auto zero = state.find('\0');
    if (zero == std::string_view::npos)
        return { state, std::nullopt };
    return { state.substr(0, zero), readPerformerBlock(state.substr(zero + 1)) };
}

HostState::HostState(Controller& c, std::function<void()> show) : controller(c), showRestoredValues(std::move(show)) {}

std::string HostState::save()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (shown.has_value())
            return *shown;
    }
    return _saveFromModel();
}

std::string HostState::_saveFromModel()
{
    const auto& controls = controller.getMutableDataModel().main.controls;
    const PerformerValues performer { controls.touchX.value.load(), controls.touchY.value.load(),
                                      controls.touchHit.value.load(), controls.toggle.value.load() };
    return composeHostState(controller.saveToJSONString(), performer);
}

bool HostState::restore(std::string_view state)
{
    const auto parts = splitHostState(state);
    // Whatever this thread sends the host from here on is no edit of the user's.
    Tessvar::RestoreScope restoring;

    auto before = save();
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (restoresRunning++ == 0)
            shown = std::move(before);
    }
    struct Done
    {
        HostState& owner;
        ~Done()
        {
            std::lock_guard<std::mutex> lock(owner.mutex);
            if (--owner.restoresRunning == 0)
                owner.shown.reset();
        }
    } done { *this };

    // The performer values are read as part of the project, so that what follows the selection
    // and the hold mode's rule wait for them as for the rest.
    if (!controller.loadFromJSONString(std::string(parts.project), [&] {
            {
                std::lock_guard<std::mutex> lock(mutex);
                shown = std::string(state);
            }
            _applyPerformerValues(parts.performer);
        }))
        return false;
    if (showRestoredValues)
        showRestoredValues();
    return true;
}

void HostState::_applyPerformerValues(const std::optional<PerformerValues>& performer)
{
    auto& main = controller.getMutableDataModel().main;
    auto& controls = main.controls;
    // The restored current scene; the editor that binds it to the performer values is built
    // once the read is through, and copies nothing.
    const auto scene = main.getCurrentScenePtr();

    // The values that mirror the current scene take the restored scene's without announcing
    // them: the scene holds them already, and only the host is still to be shown them.
    if (scene != nullptr)
    {
        const auto& settings = scene->automationData.settings;
        controls.holdMode.value.store(scene->holdMode.value.load());
        controls.trigger.value.store(settings.trigger.value.load());
        controls.reverse.value.store(settings.reverse.value.load());
        controls.ping.value.store(settings.ping.value.load());
        controls.start.value.store(settings.start.value.load());
        controls.end.value.store(settings.end.value.load());
        controls.speed.value.store(settings.speed.value.load());
    }

    // The run-time values are announced as a host's change of them would be (the engine and
    // the pad follow); the restored scene takes the toggle.
    const auto wanted = performer.value_or(PerformerValues { controls.touchX.value.load(), controls.touchY.value.load(),
                                                             controls.touchHit.value.load(),
                                                             controls.toggle.value.load() });
    if (scene != nullptr)
        scene->toggle.value.store(wanted.toggle);
    for (auto [value, v] :
         { std::pair { &controls.touchX, wanted.touchX }, std::pair { &controls.touchY, wanted.touchY },
           std::pair { &controls.touchHit, wanted.touchHit } })
    {
        if (value->value.load() != v)
        {
            value->value.store(v);
            value->action.perform();
        }
    }
    if (controls.toggle.value.load() != wanted.toggle)
    {
        controls.toggle.value.store(wanted.toggle);
        controls.toggle.action.perform();
    }
}

} // namespace orvalund
