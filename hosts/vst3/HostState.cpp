#include "HostState.h"

namespace orvalund
{

HostState::HostState(Controller& controller, std::shared_ptr<IMessageThread> thread)
    : messageThread(std::move(thread)), shared(std::make_shared<Shared>())
{
    shared->controller = &controller;
}

HostState::~HostState()
{
    // Waits for a load in progress.
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->controller = nullptr;
    shared->pending.reset();
}

std::string HostState::save()
{
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (shared->pending.has_value())
        return *shared->pending;
    return shared->controller->saveToJSONString();
}

void HostState::restore(std::string text)
{
    if (messageThread == nullptr || messageThread->isCurrentThread())
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        // An older restore still waiting must not land on top of this one.
        shared->pending.reset();
        shared->controller->loadFromJSONString(text);
        return;
    }

    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->pending = std::move(text);
        if (shared->posted)
            return;
        shared->posted = true;
    }
    std::weak_ptr<Shared> token = shared;
    messageThread->callAsync([token] { loadPending(token); });
}

void HostState::loadPending(const std::weak_ptr<Shared>& token)
{
    const auto s = token.lock();
    if (s == nullptr)
        return;
    std::lock_guard<std::mutex> lock(s->mutex);
    s->posted = false;
    if (s->controller == nullptr || !s->pending.has_value())
        return;
    // Read under the lock: a save meanwhile waits and then gives the project it produced.
    s->controller->loadFromJSONString(*s->pending);
    s->pending.reset();
}

bool HostState::isPending()
{
    std::lock_guard<std::mutex> lock(shared->mutex);
    return shared->pending.has_value();
}

} // namespace orvalund
