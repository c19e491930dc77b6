#pragma once

// The project as a host's saved state: exactly the project text, restored all or nothing.
//
// Hosts restore on their own main thread, which is not always the message thread that the
// project's pages belong to. A restore made elsewhere waits as the pending state, and one
// load is posted to the message thread; until it has run, saving gives back the pending text,
// so a host that saves right after restoring gets what it gave and loses nothing.

#include "app/engine/Controller.h"
#include "app/ui/MessageThread.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace orvalund
{

class HostState
{
public:
    // `messageThread` null means the calling thread always counts as the message thread.
    HostState(Controller& controller, std::shared_ptr<IMessageThread> messageThread);
    // A load still waiting in the message queue then does nothing. Destroy this before the
    // controller.
    ~HostState();

    HostState(const HostState&) = delete;
    HostState& operator=(const HostState&) = delete;

    // The pending text while a restore waits, otherwise the project's text. Any thread.
    std::string save();

    // On the message thread the text is read at once (all or nothing; a text that does not
    // read leaves the project as it was) and replaces any pending state. Elsewhere it becomes
    // the pending state, replacing an older one, and at most one load waits in the queue.
    void restore(std::string text);

    // Whether a restore is waiting to be read (diagnostics and tests).
    bool isPending();

private:
    struct Shared
    {
        std::mutex mutex;
        Controller* controller = nullptr;
        std::optional<std::string> pending;
        bool posted = false;
    };

    static void loadPending(const std::weak_ptr<Shared>& token);

    const std::shared_ptr<IMessageThread> messageThread;
    // The liveness token of posted loads: they hold it weakly, and the destructor clears the
    // controller under its mutex.
    const std::shared_ptr<Shared> shared;
};

} // namespace orvalund
