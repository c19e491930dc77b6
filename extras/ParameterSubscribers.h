#pragma once

// The model side of host parameters: one subscriber per bound model value. A change of the
// value reaches the host as one complete edit (begin, value, end); a value the host sets is
// written into the model and announced through the value's action, on the host's thread.
// No JUCE here: the host parameter is reached through IHostParameter, and the JUCE
// parameters that feed hostValueChanged are made by PluginParameterBuilder
// (JPluginParameterBuilder.h).
//
// The echo guard is kept per thread: a subscriber ignores only the echo of a value that the
// calling thread itself is moving through it, so a real change made at the same moment on
// another thread, from either side, still arrives.

#include "framework/core/Action.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>

namespace Tessvar
{

// `f` truncated toward zero and kept inside T, so that no input is undefined (NaN gives 0).
template <typename T>
T truncatedInto(float f)
{
    if (std::isnan(f))
        return 0;
    const double t = std::trunc(static_cast<double>(f));
    if (t <= static_cast<double>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (t >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(t);
}

struct ParameterRange
{
    float min = 0.0f;
    float max = 0.0f;
    float defaultValue = 0.0f;
};

// One parameter as the host sees it.
class IHostParameter
{
public:
    virtual ~IHostParameter() = default;
    // Begins an edit, sets the normalised value, ends the edit. The parameter may hand the value
    // back to the subscriber's hostValueChanged from within, on this thread.
    virtual void sendEdit(float normalised) = 0;
    // Shows the host a value that is no edit of the user's (a restored state): the value is
    // set and announced without a gesture, and not at all when the parameter holds it already.
    virtual void sendRestored(float normalised) = 0;
};

// While one is alive on a thread, every model change that this thread sends to the host goes
// as a restored value (sendRestored), not as an edit. Nothing is allocated or locked.
class RestoreScope
{
public:
    RestoreScope();
    ~RestoreScope();
    RestoreScope(const RestoreScope&) = delete;
    RestoreScope& operator=(const RestoreScope&) = delete;

    static bool isRestoring();

private:
    const bool outer;
};

class ParameterSubscriber
{
public:
    virtual ~ParameterSubscriber();

    ParameterSubscriber(const ParameterSubscriber&) = delete;
    ParameterSubscriber& operator=(const ParameterSubscriber&) = delete;

    // Host to model, with the value as the host parameter shows it: a float parameter's value,
    // the index of a choice or an integer parameter, 1 or 0 for a switch. Any thread.
    void hostValueChanged(float shown);

    // From now on every perform of the model's action sends the model's value to `parameter`.
    // Sends nothing now: the host parameter keeps its declared default until then.
    void connect(std::unique_ptr<IHostParameter> parameter);

    // Leaves the model's action and takes no more host values; returns once no host value is
    // being written. Call it before the model goes; later calls do nothing.
    void detach();

    // Shows the host the model's current value as a restored one (sendRestored). Any thread.
    void showModelValue();

    // The normalised value that the model's current value is sent as: (value - min) /
    // (max - min) in single precision, 0 when max = min, not clamped.
    virtual float normalisedValue() const;

    const ParameterRange range;

protected:
    ParameterSubscriber(Vantaform::Action& action, ParameterRange range);

    // Writes the shown value into the model; true when the action is to be performed.
    virtual bool store(float shown) = 0;
    // The model's value in the range's units.
    virtual float current() const = 0;

    Vantaform::Action& action;

private:
    void sendToHost();
    void sendRestoredToHost();

    std::unique_ptr<IHostParameter> host;
    // Held while a host value is written into the model, so that detach waits for it.
    std::mutex hostMutex;
    bool detached = false;
    Vantaform::ActionFunction update_parameter;
};

// Over a plain float, signed 32-bit or unsigned 64-bit payload. A shown value that differs
// from the payload is stored (integers truncated toward zero) and announced.
template <typename T>
class Subscriber final : public ParameterSubscriber
{
public:
    Subscriber(T& v, Vantaform::Action& a, ParameterRange r) : ParameterSubscriber(a, r), value(v) {}

protected:
    bool store(float shown) override;
    float current() const override { return static_cast<float>(value); }

private:
    T& value;
};

// Over a plain bool: the shown switch is stored and announced every time.
class SubscriberBool final : public ParameterSubscriber
{
public:
    SubscriberBool(bool& v, Vantaform::Action& a) : ParameterSubscriber(a, {}), value(v) {}
    float normalisedValue() const override { return value ? 1.0f : 0.0f; }

protected:
    bool store(float shown) override;
    float current() const override { return value ? 1.0f : 0.0f; }

private:
    bool& value;
};

class SubscriberAtomicBool final : public ParameterSubscriber
{
public:
    SubscriberAtomicBool(std::atomic<bool>& v, Vantaform::Action& a) : ParameterSubscriber(a, {}), value(v) {}
    float normalisedValue() const override { return value.load() ? 1.0f : 0.0f; }

protected:
    bool store(float shown) override;
    float current() const override { return value.load() ? 1.0f : 0.0f; }

private:
    std::atomic<bool>& value;
};

class SubscriberAtomicFloat final : public ParameterSubscriber
{
public:
    SubscriberAtomicFloat(std::atomic<float>& v, Vantaform::Action& a, ParameterRange r)
        : ParameterSubscriber(a, r),
          value(v)
    {
    }

protected:
    bool store(float shown) override;
    float current() const override { return value.load(); }

private:
    std::atomic<float>& value;
};

// Over an atomic unsigned 64-bit payload: a shown value is truncated toward zero (a negative
// or NaN one gives 0), stored and announced when it differs.
class SubscriberAtomicSizeT final : public ParameterSubscriber
{
public:
    SubscriberAtomicSizeT(std::atomic<std::uint64_t>& v, Vantaform::Action& a, ParameterRange r)
        : ParameterSubscriber(a, r),
          value(v)
    {
    }

protected:
    bool store(float shown) override;
    float current() const override { return static_cast<float>(value.load()); }

private:
    std::atomic<std::uint64_t>& value;
};

extern template class Subscriber<float>;
extern template class Subscriber<std::int32_t>;
extern template class Subscriber<std::uint64_t>;

} // namespace Tessvar
