/*
 * Forwards thread checks and queued calls to JUCE's MessageManager through an adapter without
 * state of its own, which can be installed as the default.
 */
#include "app/ui/JMessageThread.h"

#include <juce_events/juce_events.h>

namespace orvalund
{

namespace
{
class JuceMessageThread final : public IMessageThread
{
public:
    // False also while no MessageManager exists; asking does not create one.
    bool isCurrentThread() override { return juce::MessageManager::existsAndIsCurrentThread(); }

    void callAsync(std::function<void()> fn) override { juce::MessageManager::callAsync(std::move(fn)); }
};
} // namespace

std::shared_ptr<IMessageThread> makeJuceMessageThread()
{
    return std::make_shared<JuceMessageThread>();
}

void installJuceMessageThread()
{
    setDefaultMessageThread(makeJuceMessageThread());
}

} // namespace orvalund
