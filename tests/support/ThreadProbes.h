// Small helpers for tests that check what another thread can do or is doing.
#pragma once

#include "app/model/DataModel.h"
#include "framework/core/Action.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace OvfTest
{

// True when another thread can take the layer list's mutex and, for every layer, the mutex of
// the list that `perLayer` names (its scenes or its active scenes) at this moment. The calling
// thread holding one of them makes it false instead of deadlocking.
inline bool layerListsAreUnlocked(orvalund::SharedList<orvalund::Layer>& layers,
                                  orvalund::SharedList<orvalund::Scene> orvalund::Layer::*perLayer)
{
    bool free = false;
    std::thread probe([&] {
        std::unique_lock<std::mutex> listLock(layers.mutex, std::try_to_lock);
        if (!listLock.owns_lock())
            return;
        for (const auto& layer : layers.value)
        {
            if (layer == nullptr)
                continue;
            std::unique_lock<std::mutex> lock(((*layer).*perLayer).mutex, std::try_to_lock);
            if (!lock.owns_lock())
                return;
        }
        free = true;
    });
    probe.join();
    return free;
}

// Subscribes to an action and, the first time another thread performs it, stays inside the
// call for a while, so that the test thread can act while that thread is busy there.
class BlockingSubscriber
{
public:
    explicit BlockingSubscriber(Vantaform::Action& action)
        : testThread(std::this_thread::get_id()),
          fn(action, [this] { onPerformed(); })
    {
    }

    bool waitUntilEntered()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return entered.wait_for(lock, std::chrono::seconds(60), [this] { return inside; });
    }

    std::atomic<bool> left { false };

private:
    void onPerformed()
    {
        if (std::this_thread::get_id() == testThread || left)
            return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            inside = true;
        }
        entered.notify_all();
        // Long enough for the test thread to be inside a destructor meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        left = true;
    }

    std::thread::id testThread;
    std::mutex mutex;
    std::condition_variable entered;
    bool inside = false;
    Vantaform::SubscribeWithoutUpdateToActionFunction fn;
};

// Polls until `condition` holds; false if it still does not after a minute. The bound only ends
// a test that fails anyway: what is waited for comes at once unless the code is broken.
inline bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace OvfTest
