/*
 * Keeps one process-wide delay object behind a mutex. An empty pointer is replaced by an object
 * that drops its calls, so callers of the getter need no null check.
 */
#include "app/ui/IDelayedCalls.h"

#include <mutex>

namespace orvalund
{

namespace
{
class DroppedDelayedCalls final : public IDelayedCalls
{
public:
    void callAfterDelay(int, std::function<void()>) override {}
};

std::mutex& defaultMutex()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<IDelayedCalls>& defaultSlot()
{
    static std::shared_ptr<IDelayedCalls> slot = std::make_shared<DroppedDelayedCalls>();
    return slot;
}
} // namespace

void setDefaultDelayedCalls(std::shared_ptr<IDelayedCalls> delays)
{
    if (!delays)
        delays = std::make_shared<DroppedDelayedCalls>();
    std::lock_guard<std::mutex> lock(defaultMutex());
    // The old object leaves in `delays`, which is destroyed after the lock.
    defaultSlot().swap(delays);
}

std::shared_ptr<IDelayedCalls> getDefaultDelayedCalls()
{
    std::lock_guard<std::mutex> lock(defaultMutex());
    return defaultSlot();
}

} // namespace orvalund
