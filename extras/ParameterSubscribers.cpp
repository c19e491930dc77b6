#include "extras/ParameterSubscribers.h"

#include "framework/core/Values.h"

#include <cmath>
#include <limits>

namespace Tessvar
{

namespace
{
// The subscribers whose value the calling thread is moving right now, innermost last. Plain
// thread-local storage without construction, so the processing thread pays nothing for it.
constexpr int maxMoving = 32;
thread_local const ParameterSubscriber* moving[maxMoving];
thread_local int movingCount = 0;

bool isMovingOnThisThread(const ParameterSubscriber* subscriber)
{
    for (int i = 0; i < movingCount; ++i)
        if (moving[i] == subscriber)
            return true;
    return false;
}

class Moving
{
public:
    // Nesting deeper than the table holds only loses the guard for the innermost subscribers.
    explicit Moving(const ParameterSubscriber* subscriber) : pushed(movingCount < maxMoving)
    {
        if (pushed)
            moving[movingCount++] = subscriber;
    }
    ~Moving()
    {
        if (pushed)
            --movingCount;
    }
    Moving(const Moving&) = delete;
    Moving& operator=(const Moving&) = delete;

private:
    const bool pushed;
};

thread_local bool restoring = false;

template <typename T>
T toInteger(float shown)
{
    if constexpr (std::is_same_v<T, std::uint64_t>)
    {
        return Vantaform::saturatingFloatToIndex(shown);
    }
    else
    {
        return truncatedInto<T>(shown);
    }
}
} // namespace

RestoreScope::RestoreScope() : outer(restoring)
{
    restoring = true;
}

RestoreScope::~RestoreScope()
{
    restoring = outer;
}

bool RestoreScope::isRestoring()
{
    return restoring;
}

ParameterSubscriber::ParameterSubscriber(Vantaform::Action& a, ParameterRange r)
    : range(r),
      action(a),
      update_parameter([this] { sendToHost(); })
{
}

ParameterSubscriber::~ParameterSubscriber()
{
    // The action may already be gone here; update_parameter's own destructor leaves whatever
    // it is still subscribed to.
    std::lock_guard<std::mutex> lock(hostMutex);
    detached = true;
}

void ParameterSubscriber::connect(std::unique_ptr<IHostParameter> parameter)
{
    host = std::move(parameter);
    update_parameter.subscribeWithoutUpdateTo(action);
}

void ParameterSubscriber::detach()
{
    {
        std::lock_guard<std::mutex> lock(hostMutex);
        if (detached)
            return;
        detached = true;
    }
    // Waits for a perform of the action in progress.
    update_parameter.unsubscribeFrom(action);
}

void ParameterSubscriber::hostValueChanged(float shown)
{
    // The host handing back the edit this thread is sending.
    if (isMovingOnThisThread(this))
        return;
    std::lock_guard<std::mutex> lock(hostMutex);
    if (detached)
        return;
    Moving guard(this);
    if (store(shown))
        action.perform();
}

void ParameterSubscriber::sendToHost()
{
    if (restoring)
    {
        sendRestoredToHost();
        return;
    }
    // The model announcing the host value this thread is writing.
    if (isMovingOnThisThread(this) || host == nullptr)
        return;
    Moving guard(this);
    host->sendEdit(normalisedValue());
}

void ParameterSubscriber::showModelValue()
{
    sendRestoredToHost();
}

void ParameterSubscriber::sendRestoredToHost()
{
    if (isMovingOnThisThread(this) || host == nullptr)
        return;
    Moving guard(this);
    host->sendRestored(normalisedValue());
}

float ParameterSubscriber::normalisedValue() const
{
    if (range.max == range.min)
        return 0.0f;
    return (current() - range.min) / (range.max - range.min);
}

template <typename T>
bool Subscriber<T>::store(float shown)
{
    T v;
    if constexpr (std::is_same_v<T, float>)
        v = shown;
    else
        v = toInteger<T>(shown);
    if (v == value)
        return false;
    value = v;
    return true;
}

template class Subscriber<float>;
template class Subscriber<std::int32_t>;
template class Subscriber<std::uint64_t>;

bool SubscriberBool::store(float shown)
{
    value = shown != 0.0f;
    return true;
}

bool SubscriberAtomicBool::store(float shown)
{
    value.store(shown != 0.0f);
    return true;
}

bool SubscriberAtomicFloat::store(float shown)
{
    if (shown == value.load())
        return false;
    value.store(shown);
    return true;
}

bool SubscriberAtomicSizeT::store(float shown)
{
    const auto v = Vantaform::saturatingFloatToIndex(shown);
    if (v == value.load())
        return false;
    value.store(v);
    return true;
}

} // namespace Tessvar
