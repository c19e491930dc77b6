#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace Vantaform
{

class ActionFunction;

// A notifier: performing it calls every subscribed function on the calling thread,
// most recently subscribed first, while the action's mutex is held.
class Action
{
public:
    Action();
    Action(const Action& other);
    Action& operator=(const Action& other);
    // Not noexcept: moving re-subscribes every function, which allocates and calls it.
    Action(Action&& other);            // NOLINT(performance-noexcept-move-constructor)
    Action& operator=(Action&& other); // NOLINT(performance-noexcept-move-constructor)
    virtual ~Action();

    void perform();

    void addActionFunction(ActionFunction* fn);
    void removeActionFunction(ActionFunction* fn);

    // Number of subscribed functions; for diagnostics and tests.
    std::size_t subscriberCount();

private:
    void _takeOver(Action& source);

    std::mutex mutex;
    // Subscription order; perform walks it backwards.
    std::vector<ActionFunction*> functions;
};

class ActionFunction
{
public:
    explicit ActionFunction(std::function<void()> f = [] {});
    // Virtual, as _update is: a subclass may be destroyed through a pointer to this class.
    virtual ~ActionFunction();

    ActionFunction(const ActionFunction&) = delete;
    ActionFunction& operator=(const ActionFunction&) = delete;

    ActionFunction& subscribeTo(Action& action);
    ActionFunction& subscribeTo(const std::vector<Action*>& actions);
    ActionFunction& subscribeWithoutUpdateTo(Action& action);
    void unsubscribeFrom(Action& action);

    virtual void _update();

    std::mutex mutex;
    std::vector<Action*> subscriptions;
    std::function<void()> fn;

private:
    bool _subscribe(Action& action, const char* errorLine);
};

class SubscribeActionFunction : public ActionFunction
{
public:
    SubscribeActionFunction(Action& action, const std::function<void()>& f);
};

class SubscribeWithoutUpdateToActionFunction : public ActionFunction
{
public:
    SubscribeWithoutUpdateToActionFunction(Action& action, const std::function<void()>& f);
};

} // namespace Vantaform
