/*
 * Runs functions after a delay on JUCE's message thread, whichever thread asks, and can install
 * this as the default.
 */
#include "app/ui/JSetupControllerServices.h"

#include <juce_events/juce_events.h>

namespace orvalund
{

namespace
{
class JuceDelayedCalls final : public IDelayedCalls
{
public:
    // From another thread the delay starts only when the posted call runs: 100 ms becomes 100 plus
    // the queueing time.
    void callAfterDelay(int milliseconds, std::function<void()> fn) override
    {
        // Mutable so that fn can be moved on; start therefore runs only once.
        auto start = [milliseconds, fn = std::move(fn)]() mutable {
            juce::Timer::callAfterDelay(milliseconds, std::move(fn));
        };
        // JUCE timers belong to the message thread.
        if (juce::MessageManager::existsAndIsCurrentThread())
            start();
        else
            juce::MessageManager::callAsync(std::move(start));
    }
};
} // namespace

std::shared_ptr<IDelayedCalls> makeJuceDelayedCalls()
{
    return std::make_shared<JuceDelayedCalls>();
}

void installJuceSetupControllerServices()
{
    setDefaultDelayedCalls(makeJuceDelayedCalls());
}

} // namespace orvalund
