#pragma once

// Running JUCE's message loop in tests, on the message thread. A machine under load may run
// it late or slowly, so nothing here waits for a time to pass: "until" means until, and the
// bound only ends a test that fails anyway.

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace OvfTest
{

constexpr auto messageLoopBound = std::chrono::seconds(60);

// Runs the loop until `condition` holds; false if it still does not once the bound is over.
// The condition is asked once per turn and its answer kept: a condition that looks at something
// still changing (a window being repainted) must not be asked again for the verdict.
inline bool runMessagesUntil(const std::function<bool()>& condition)
{
    auto* messages = juce::MessageManager::getInstance();
    const auto bound = std::chrono::steady_clock::now() + messageLoopBound;
    bool met = condition();
    while (!met && std::chrono::steady_clock::now() < bound)
    {
        messages->runDispatchLoopUntil(5);
        met = condition();
    }
    return met;
}

// Runs the loop for about `ms` (timers and deferred work get their turn), and in any case until
// everything posted before the call has run: the queue is first in, first out, so a marker
// posted now runs after all of it.
inline bool runMessages(int ms = 20)
{
    auto reached = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync([reached] { reached->store(true); });
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
    return runMessagesUntil([&] { return reached->load(); });
}

} // namespace OvfTest
