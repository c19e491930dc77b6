/*
 * Holds one process-wide store pointer behind a mutex, both created on first use, so it can be
 * installed or fetched from different threads.
 */
#include "app/engine/IProjectStore.h"

#include <mutex>

namespace orvalund
{

namespace
{
std::mutex& defaultMutex()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<IProjectStore>& defaultSlot()
{
    static std::shared_ptr<IProjectStore> slot;
    return slot;
}
} // namespace

void setDefaultProjectStore(std::shared_ptr<IProjectStore> store)
{
    std::lock_guard<std::mutex> lock(defaultMutex());
    // The replaced store leaves in the parameter and is released after the lock.
    defaultSlot().swap(store);
}

std::shared_ptr<IProjectStore> getDefaultProjectStore()
{
    std::lock_guard<std::mutex> lock(defaultMutex());
    return defaultSlot();
}

} // namespace orvalund
