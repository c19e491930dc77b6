#pragma once

// Where the pages' plain view-model fields may be written: the views read them on the message
// thread without locks, so a controller that runs on another thread (a host's parameter
// thread, the processing thread, a timer) hands its page writes over. The hosts install
// JUCE's message thread (installJuceMessageThread, JMessageThread.h); tests install their own.

#include <functional>
#include <memory>

namespace orvalund
{

class IMessageThread
{
public:
    virtual ~IMessageThread() = default;
    // Whether the calling thread is the message thread.
    virtual bool isCurrentThread() = 0;
    // Runs `fn` on the message thread soon, in the order of the calls. May be called from
    // any thread but the processing thread (it may allocate). The function must itself check
    // that what it touches still exists.
    virtual void callAsync(std::function<void()> fn) = 0;
};

// The message thread that controllers built without one use. Null (the default until a host
// installs one) means every thread counts as the message thread and page writes happen on
// the thread that causes them.
void setDefaultMessageThread(std::shared_ptr<IMessageThread> thread);
std::shared_ptr<IMessageThread> getDefaultMessageThread();

} // namespace orvalund
