/*
 * Guards one process-wide pointer with a mutex; it starts null, and null is stored as given.
 */
#include "app/ui/IMessageThread.h"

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

std::shared_ptr<IMessageThread>& defaultSlot()
{
    static std::shared_ptr<IMessageThread> slot;
    return slot;
}
} // namespace

void setDefaultMessageThread(std::shared_ptr<IMessageThread> thread)
{
    std::lock_guard<std::mutex> lock(defaultMutex());
    // The previous object is let go with the parameter, after the unlock.
    defaultSlot().swap(thread);
}

std::shared_ptr<IMessageThread> getDefaultMessageThread()
{
    std::lock_guard<std::mutex> lock(defaultMutex());
    return defaultSlot();
}

} // namespace orvalund
