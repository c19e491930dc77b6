#pragma once

// The project as a host's saved state, restored on whatever thread the host calls from.
//
// Layout of the state: the project text exactly as the project is saved (what an exported file
// holds), then one zero byte, then the performer values that no project holds: the line
// "orvalund-ff performer values 1" and one JSON object with "touchX", "touchY", "touchHit"
// (numbers) and "toggle" (true or false). No project text holds a zero byte, so the project
// reader never sees the block; a state without it (an older session, a project file) is read
// as a project alone and leaves those four values as they are.

#include "app/engine/Controller.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace orvalund
{

struct PerformerValues
{
    float touchX = 0.0f;
    float touchY = 0.0f;
    float touchHit = 0.0f;
    bool toggle = false;

    bool operator==(const PerformerValues&) const = default;
};

struct HostStateParts
{
    std::string_view project;
    // Absent when the state has no block of ours or one that does not read.
    std::optional<PerformerValues> performer;
};

std::string composeHostState(std::string_view project, const PerformerValues& performer);
HostStateParts splitHostState(std::string_view state);

class HostState
{
public:
    // `showRestoredValues` shows the host the values of its parameters once a restore has
    // set them; it runs on the restoring thread.
    HostState(Controller& controller, std::function<void()> showRestoredValues);

    HostState(const HostState&) = delete;
    HostState& operator=(const HostState&) = delete;

    // The state. Any thread; never waits for a restore: while one runs it gives the state
    // before it until the project is in, and the state being restored after that.
    std::string save();

    // Reads the state at once on the calling thread, all or nothing for the project: a project
    // that does not read changes nothing. Then the performer values that follow the current
    // scene take its values, the four values of the block take theirs, and the host is shown
    // all of them, none as an edit of the user's. Returns whether the project was read.
    bool restore(std::string_view state);

private:
    std::string _saveFromModel();
    void _applyPerformerValues(const std::optional<PerformerValues>& performer);

    Controller& controller;
    const std::function<void()> showRestoredValues;

    // Held only to read or replace `shown`, never while the project is read or a subscriber
    // runs, so a host asking for the state from inside a callback of the restore gets it.
    std::mutex mutex;
    std::optional<std::string> shown;
    int restoresRunning = 0;
};

} // namespace orvalund
