#pragma once

// A stand-in for the message thread: one thread is named the message thread, and what other
// threads post there waits in a queue until that thread runs it.

#include "app/ui/IMessageThread.h"

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace OvfTest
{

class ManualMessageThread final : public orvalund::IMessageThread
{
public:
    // The building thread is the message thread until setOwner names another.
    ManualMessageThread() : owner(std::this_thread::get_id()) {}

    void setOwner(std::thread::id id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        owner = id;
    }

    bool isCurrentThread() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::this_thread::get_id() == owner;
    }

    void callAsync(std::function<void()> fn) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(std::move(fn));
    }

    // Runs what is queued now and what that queues in turn; returns how many ran.
    std::size_t runPending()
    {
        std::size_t ran = 0;
        for (;;)
        {
            std::function<void()> fn;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (queue.empty())
                    return ran;
                fn = std::move(queue.front());
                queue.pop_front();
            }
            fn();
            ++ran;
        }
    }

    std::size_t queued()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return queue.size();
    }

private:
    std::mutex mutex;
    std::thread::id owner;
    std::deque<std::function<void()>> queue;
};

} // namespace OvfTest
