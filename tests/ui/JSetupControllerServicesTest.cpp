#include "app/ui/JSetupControllerServices.h"

#include "tests/support/JMessageLoop.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

// The clear fallback runs on the message thread, never concurrently with the button's
// functions, whichever thread asked for it.
TEST(JuceDelayedCalls, RunOnceOnTheMessageThreadFromAnyThread)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto delays = orvalund::makeJuceDelayedCalls();

    std::atomic<int> runs { 0 };
    std::atomic<int> offMessageThread { 0 };
    const auto fn = [&] {
        if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++offMessageThread;
        ++runs;
    };

    delays->callAfterDelay(1, fn);
    std::thread other([&] { delays->callAfterDelay(1, fn); });
    other.join();
    EXPECT_EQ(runs.load(), 0) << "nothing runs before the message loop does";

    OvfTest::runMessagesUntil([&] { return runs.load() == 2; });
    OvfTest::runMessages(50);
    EXPECT_EQ(runs.load(), 2);
    EXPECT_EQ(offMessageThread.load(), 0);
}

} // namespace
