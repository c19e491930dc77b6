/*
 * Links notifiers with the functions they call, each side keeping raw pointers to the other: an
 * Action lists its ActionFunctions, and an ActionFunction lists its Actions. Subscribing and
 * unsubscribing go through ActionFunction, which updates both lists; addActionFunction() and
 * removeActionFunction() alone change just the Action's side. Each object has its own mutex, and
 * the linking code holds one at a time, so two threads linking the same pair cannot wait on each
 * other. Either destructor takes the object out of its partners' lists.
 */
#include "framework/core/Action.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace Vantaform
{

namespace
{
// A failed lock is reported and the operation goes on as its caller decides.
bool tryLock(std::unique_lock<std::mutex>& lock, const char* errorLine)
{
    try
    {
        // std::mutex::lock may throw std::system_error. It is caught here because an exception
        // leaving a destructor, which is noexcept by default, would end the program.
        lock.lock();
        return true;
    }
    catch (const std::system_error&)
    {
        std::printf("%s\n", errorLine);
        std::fflush(stdout);
        return false;
    }
}
} // namespace

Action::Action() = default;

Action::Action(const Action& other) : Action()
{
    *this = other;
}

Action& Action::operator=(const Action& other)
{
    if (this == &other)
        return *this;
    // The source is read without its lock: nobody else may use it meanwhile.
    const auto copy = other.functions;
    // The target keeps the subscriptions it already has, and the source's functions join them.
    // Each of those is called once on the way, because subscribeTo() does so.
    for (auto* f : copy)
        f->subscribeTo(*this);
    return *this;
}

Action::Action(Action&& other) : Action() // NOLINT(performance-noexcept-move-constructor): see the header
{
    _takeOver(other);
}

Action& Action::operator=(Action&& other) // NOLINT(performance-noexcept-move-constructor): see the header
{
    if (this != &other)
        _takeOver(other);
    return *this;
}

void Action::_takeOver(Action& source)
{
    // The loop walks a copy because unsubscribeFrom() erases from source.functions, which would
    // invalidate iterators into the list itself.
    const auto copy = source.functions;
    for (auto* f : copy)
    {
        f->subscribeTo(*this);
        f->unsubscribeFrom(source);
    }
}

Action::~Action()
{
    std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
    const bool locked = tryLock(lock, "Action ~Action() mutex error");
    const auto copy = functions;
    // The lock must be gone before the loop: unsubscribeFrom() calls removeActionFunction() on
    // this same action, which locks the mutex again, and std::mutex is not recursive.
    if (locked)
        lock.unlock();
    for (auto* f : copy)
        f->unsubscribeFrom(*this);
}

void Action::perform()
{
    std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
    if (!tryLock(lock, "Action perform() mutex error"))
        return;
    // A called function must not subscribe to, unsubscribe from or perform this same action, since
    // that would lock the held mutex a second time on one thread.
    for (auto it = functions.rbegin(); it != functions.rend(); ++it)
        (*it)->fn();
}

void Action::addActionFunction(ActionFunction* fn)
{
    std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
    if (!tryLock(lock, "Action addActionFunction() mutex error"))
        return;
    // A function is listed at most once, so subscribing it twice still gives one call per
    // perform().
    if (std::find(functions.begin(), functions.end(), fn) == functions.end())
        functions.push_back(fn);
}

void Action::removeActionFunction(ActionFunction* fn)
{
    std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
    const bool locked = tryLock(lock, "Action removeActionFunction() mutex error");
    (void) locked; // the function must leave the set in any case
    auto it = std::find(functions.begin(), functions.end(), fn);
    if (it != functions.end())
        functions.erase(it);
}

std::size_t Action::subscriberCount()
{
    std::lock_guard<std::mutex> lock(mutex);
    return functions.size();
}

ActionFunction::ActionFunction(std::function<void()> f) : fn(std::move(f)) {}

ActionFunction::~ActionFunction()
{
    std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
    const bool locked = tryLock(lock, "Action ~ActionFunction() mutex error");
    const auto copy = subscriptions;
    if (locked)
        lock.unlock();
    for (auto* a : copy)
        a->removeActionFunction(this);
}

bool ActionFunction::_subscribe(Action& action, const char* errorLine)
{
    action.addActionFunction(this);
    std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
    if (!tryLock(lock, errorLine))
    {
        // Takes back the first half of the link. Otherwise the action would keep a pointer that
        // `subscriptions` does not know of, and the destructor would leave it dangling.
        action.removeActionFunction(this);
        return false;
    }
    if (std::find(subscriptions.begin(), subscriptions.end(), &action) == subscriptions.end())
        subscriptions.push_back(&action);
    return true;
}

ActionFunction& ActionFunction::subscribeTo(Action& action)
{
    // fn runs after both locks are released, and also when the function was subscribed already.
    if (_subscribe(action, "Action ~subscribeTo() mutex error"))
        fn();
    return *this;
}

ActionFunction& ActionFunction::subscribeTo(const std::vector<Action*>& actions)
{
    for (auto* a : actions)
        if (a != nullptr)
            subscribeTo(*a);
    return *this;
}

ActionFunction& ActionFunction::subscribeWithoutUpdateTo(Action& action)
{
    _subscribe(action, "Action ~subscribeWithoutUpdateTo() mutex error");
    return *this;
}

void ActionFunction::unsubscribeFrom(Action& action)
{
    action.removeActionFunction(this);
    std::lock_guard<std::mutex> lock(mutex);
    auto it = std::find(subscriptions.begin(), subscriptions.end(), &action);
    if (it != subscriptions.end())
        subscriptions.erase(it);
}

void ActionFunction::_update()
{
    fn();
}

SubscribeActionFunction::SubscribeActionFunction(Action& action, const std::function<void()>& f) : ActionFunction(f)
{
    subscribeTo(action);
}

SubscribeWithoutUpdateToActionFunction::SubscribeWithoutUpdateToActionFunction(Action& action,
                                                                               const std::function<void()>& f)
    : ActionFunction(f)
{
    subscribeWithoutUpdateTo(action);
}

} // namespace Vantaform
