/*
 * Builds JUCE parameters and ties each to a subscriber that links it to a value of the model. The
 * add methods choose a JUCE parameter type and a matching subscriber, and bind joins the two and
 * hands the parameter to the processor. Values set by the host travel from the JUCE parameter
 * through valueChanged to the subscriber; values going to the host travel through the
 * JuceHostParameter that the subscriber is given. detachAll and showModelValues later find the
 * subscribers again by walking the processor's parameter list.
 */
#include "extras/JPluginParameterBuilder.h"

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

namespace Tessvar
{

namespace
{
// Shared by all parameters built here. JUCE uses the hint to order parameters in Audio Units, so
// changing it can disturb how existing projects find them.
constexpr int versionHint = 1;

// A base without template arguments, so that subscriberOf can recognise a bound parameter with one
// cast, whichever JUCE type and value type it was built from.
class Binding
{
public:
    virtual ~Binding() = default;
    virtual ParameterSubscriber& subscriber() = 0;
};

// A JUCE parameter that hands every value set on it to its subscriber, as JUCE shows it,
// without holding any lock of its own.
template <typename Base, typename Shown>
class BoundParameter final : public Base, public Binding
{
public:
    template <typename... Args>
    explicit BoundParameter(std::unique_ptr<ParameterSubscriber> s, Args&&... args)
        : Base(std::forward<Args>(args)...),
          bound(std::move(s))
    {
    }

    ParameterSubscriber& subscriber() override { return *bound; }

private:
    // JUCE calls this from setValue with the converted value, not the normalised one: a choice
    // parameter at its third option passes 2, which arrives as 2.0, and a bool arrives as 0.0 or
    // 1.0.
    void valueChanged(Shown shown) override { bound->hostValueChanged(static_cast<float>(shown)); }

    // The parameter owns its subscriber, so the subscriber lives until the processor destroys the
    // parameter.
    std::unique_ptr<ParameterSubscriber> bound;
};

// The way back to the host: the subscriber gets one of these from bind and needs to know nothing
// of JUCE's types.
class JuceHostParameter final : public IHostParameter
{
public:
    explicit JuceHostParameter(juce::AudioProcessorParameter& p) : parameter(p) {}

    void sendEdit(float normalised) override
    {
        // The gesture calls must enclose the change, so that a host recording automation sees a
        // complete edit. Setting the value also runs valueChanged, so the edit comes back to the
        // subscriber through hostValueChanged before sendEdit returns.
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost(normalised);
        parameter.endChangeGesture();
    }

    void sendRestored(float normalised) override
    {
        // A restored value is no user edit and opens no gesture. The exact comparison keeps the
        // host from being notified about a parameter that already holds this value.
        if (parameter.getValue() != normalised)
            parameter.setValueNotifyingHost(normalised);
    }

private:
    // Refers to the parameter that owns the subscriber, so it must not be used after the processor
    // has destroyed that parameter.
    juce::AudioProcessorParameter& parameter;
};

int toInt(float f)
{
    return truncatedInto<int>(f);
}

int toInt(std::uint64_t i)
{
    // The comparison is made in 64 bits before the cast, so an index of 3000000000 gives
    // 2147483647 and doesn't wrap.
    return i > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                           : static_cast<int>(i);
}

// Without steps: JUCE's constructor from minimum and maximum would keep its value in steps of
// 0.01, and the model takes the value the parameter holds, min + (max - min) * x.
juce::NormalisableRange<float> continuous(const ParameterRange& range)
{
    return { range.min, range.max };
}

ParameterRange enumRange(const juce::StringArray& options, std::uint64_t defaultIndex)
{
    // The subscriber's range counts positions in the list: four options with default index 1 give
    // minimum 0, maximum 3 and default 1.
    return { 0.0f, static_cast<float>(options.size() - 1), static_cast<float>(defaultIndex) };
}

// The parameter is added first and bound after, so that the first edit finds it in place.
template <typename Param, typename Shown, typename... Args>
void bind(juce::AudioProcessor& processor, std::unique_ptr<ParameterSubscriber> subscriber, Args&&... args)
{
    // Taken before the move below, which passes on the pointer but leaves the subscriber where it
    // is, so the reference stays good for connect.
    auto& s = *subscriber;
    auto parameter = std::make_unique<BoundParameter<Param, Shown>>(std::move(subscriber), std::forward<Args>(args)...);
    auto& p = *parameter;
    // The processor takes ownership of the raw pointer. From here on p is valid only as long as
    // the processor keeps the parameter.
    processor.addParameter(parameter.release());
    s.connect(std::make_unique<JuceHostParameter>(p));
}
} // namespace

// The processor is not copied, so it has to outlive the builder.
PluginParameterBuilder::PluginParameterBuilder(juce::AudioProcessor& p) : processor(p) {}

PluginParameterBuilder& PluginParameterBuilder::addBool(bool& value, Vantaform::Action& action,
                                                        const juce::String& identifier, const juce::String& name,
                                                        bool defaultValue)
{
    // Only the JUCE parameter is given the default; the subscriber gets just the value and the
    // action.
    bind<juce::AudioParameterBool, bool>(processor, std::make_unique<SubscriberBool>(value, action),
                                         juce::ParameterID { identifier, versionHint }, name, defaultValue);
    return *this;
}

PluginParameterBuilder& PluginParameterBuilder::addAtomicBool(std::atomic<bool>& value, Vantaform::Action& action,
                                                              const juce::String& identifier, const juce::String& name,
                                                              bool defaultValue)
{
    bind<juce::AudioParameterBool, bool>(processor, std::make_unique<SubscriberAtomicBool>(value, action),
                                         juce::ParameterID { identifier, versionHint }, name, defaultValue);
    return *this;
}

PluginParameterBuilder& PluginParameterBuilder::addFloat(float& value, Vantaform::Action& action,
                                                         const juce::String& identifier, const juce::String& name,
                                                         ParameterRange range)
{
    // Both sides get the same range, so a normalised value means the same to the host and the
    // model: with 20 to 220, 0.5 is 120.
    bind<juce::AudioParameterFloat, float>(processor, std::make_unique<Subscriber<float>>(value, action, range),
                                           juce::ParameterID { identifier, versionHint }, name, continuous(range),
                                           range.defaultValue);
    return *this;
}

PluginParameterBuilder& PluginParameterBuilder::addAtomicFloat(std::atomic<float>& value, Vantaform::Action& action,
                                                               const juce::String& identifier, const juce::String& name,
                                                               ParameterRange range)
{
    bind<juce::AudioParameterFloat, float>(processor, std::make_unique<SubscriberAtomicFloat>(value, action, range),
                                           juce::ParameterID { identifier, versionHint }, name, continuous(range),
                                           range.defaultValue);
    return *this;
}

PluginParameterBuilder& PluginParameterBuilder::addAtomicSizeT(std::atomic<std::uint64_t>& value,
                                                               Vantaform::Action& action,
                                                               const juce::String& identifier, const juce::String& name,
                                                               ParameterRange range)
{
    // The target is an integer but the host sees a continuous parameter: with 0 to 10, a host
    // value of 0.27 reaches the subscriber as about 2.7. Turning that into an integer is left to
    // the subscriber.
    bind<juce::AudioParameterFloat, float>(processor, std::make_unique<SubscriberAtomicSizeT>(value, action, range),
                                           juce::ParameterID { identifier, versionHint }, name, continuous(range),
                                           range.defaultValue);
    return *this;
}

PluginParameterBuilder& PluginParameterBuilder::addInt(std::uint64_t& value, Vantaform::Action& action,
                                                       const juce::String& identifier, const juce::String& name,
                                                       ParameterRange range)
{
    // JUCE gets the limits as int while the subscriber keeps them as float, so the two agree only
    // for limits that are whole numbers.
    bind<juce::AudioParameterInt, int>(processor, std::make_unique<Subscriber<std::uint64_t>>(value, action, range),
                                       juce::ParameterID { identifier, versionHint }, name, toInt(range.min),
                                       toInt(range.max), toInt(range.defaultValue));
    return *this;
}

PluginParameterBuilder& PluginParameterBuilder::addInt(std::int32_t& value, Vantaform::Action& action,
                                                       const juce::String& identifier, const juce::String& name,
                                                       ParameterRange range)
{
    // The signed overload allows a minimum below zero: with -24 to 24, the host's 0.5 is 0.
    bind<juce::AudioParameterInt, int>(processor, std::make_unique<Subscriber<std::int32_t>>(value, action, range),
                                       juce::ParameterID { identifier, versionHint }, name, toInt(range.min),
                                       toInt(range.max), toInt(range.defaultValue));
    return *this;
}

PluginParameterBuilder& PluginParameterBuilder::addEnum(std::uint64_t& value, Vantaform::Action& action,
                                                        const juce::String& identifier, const juce::String& name,
                                                        const juce::StringArray& options, std::uint64_t defaultIndex)
{
    // The stored value is a position in options, so reordering the list changes what a saved
    // position selects. With five options the range is 0 to 4, and position 2 is 0.5 for the host.
    const auto range = enumRange(options, defaultIndex);
    bind<juce::AudioParameterChoice, int>(processor, std::make_unique<Subscriber<std::uint64_t>>(value, action, range),
                                          juce::ParameterID { identifier, versionHint }, name, options,
                                          toInt(defaultIndex));
    return *this;
}

PluginParameterBuilder& PluginParameterBuilder::addAtomicEnum(std::atomic<std::uint64_t>& value,
                                                              Vantaform::Action& action, const juce::String& identifier,
                                                              const juce::String& name,
                                                              const juce::StringArray& options,
                                                              std::uint64_t defaultIndex)
{
    const auto range = enumRange(options, defaultIndex);
    // Unlike addAtomicSizeT, which uses the same subscriber, this gives the host a stepped choice,
    // so whole positions arrive.
    bind<juce::AudioParameterChoice, int>(processor, std::make_unique<SubscriberAtomicSizeT>(value, action, range),
                                          juce::ParameterID { identifier, versionHint }, name, options,
                                          toInt(defaultIndex));
    return *this;
}

void PluginParameterBuilder::detachAll(juce::AudioProcessor& processor)
{
    // Works on the processor passed in, whose name hides the builder's own member. Parameters that
    // weren't built here have no subscriber and are skipped.
    for (auto* parameter : processor.getParameters())
        if (auto* subscriber = subscriberOf(*parameter))
            subscriber->detach();
}

void PluginParameterBuilder::showModelValues(juce::AudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        if (auto* subscriber = subscriberOf(*parameter))
            subscriber->showModelValue();
}

ParameterSubscriber* PluginParameterBuilder::subscriberOf(juce::AudioProcessorParameter& parameter)
{
    // A cast across to an unrelated base: it succeeds for a BoundParameter and gives null for any
    // parameter without a Binding. The pointer returned is borrowed from the parameter.
    auto* binding = dynamic_cast<Binding*>(&parameter);
    return binding != nullptr ? &binding->subscriber() : nullptr;
}

} // namespace Tessvar
