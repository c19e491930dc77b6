#pragma once

// What the setup page needs from the platform besides dialogs: a one-shot delay that runs on
// the thread the page's functions run on (the message thread). The hosts install JUCE's
// (installJuceSetupControllerServices, JSetupControllerServices.h); tests drive their own.

#include <functional>
#include <memory>

namespace orvalund
{

class IDelayedCalls
{
public:
    virtual ~IDelayedCalls() = default;
    // Runs `fn` once, about `milliseconds` from now, on the message thread. May be called
    // from any thread. The function must itself check that what it touches still exists.
    virtual void callAfterDelay(int milliseconds, std::function<void()> fn) = 0;
};

// The delay that setup controllers built without one use. Until a host installs one, delayed
// calls are dropped. Null restores that.
void setDefaultDelayedCalls(std::shared_ptr<IDelayedCalls> delays);
std::shared_ptr<IDelayedCalls> getDefaultDelayedCalls();

} // namespace orvalund
