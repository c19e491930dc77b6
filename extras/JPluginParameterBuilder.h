#pragma once

// Host parameters bound to model values. Each add operation makes one JUCE parameter, adds it
// to the processor and binds it both ways to the given value and its action through a
// subscriber (ParameterSubscribers.h), which the parameter keeps for its whole life.
//
// A value the host sets reaches the subscriber from the parameter's own value callback,
// which JUCE calls before it takes the parameter's listener lock. Performing the model's
// action from a listener instead would take the action's lock inside the listener lock,
// while a model change takes them the other way round: two threads could block each other.

#include "extras/ParameterSubscribers.h"
#include "framework/core/Action.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

namespace Tessvar
{

class PluginParameterBuilder
{
public:
    explicit PluginParameterBuilder(juce::AudioProcessor& processor);

    // A bool parameter; the model reads the host's switch as JUCE shows it (on from 0.5).
    PluginParameterBuilder& addBool(bool& value, Vantaform::Action& action, const juce::String& identifier,
                                    const juce::String& name, bool defaultValue);
    PluginParameterBuilder& addAtomicBool(std::atomic<bool>& value, Vantaform::Action& action,
                                          const juce::String& identifier, const juce::String& name, bool defaultValue);
    // A float parameter from range.min to range.max, without steps.
    PluginParameterBuilder& addFloat(float& value, Vantaform::Action& action, const juce::String& identifier,
                                     const juce::String& name, ParameterRange range);
    PluginParameterBuilder& addAtomicFloat(std::atomic<float>& value, Vantaform::Action& action,
                                           const juce::String& identifier, const juce::String& name,
                                           ParameterRange range);
    // A float parameter whose value the model keeps truncated toward zero.
    PluginParameterBuilder& addAtomicSizeT(std::atomic<std::uint64_t>& value, Vantaform::Action& action,
                                           const juce::String& identifier, const juce::String& name,
                                           ParameterRange range);
    // An integer parameter over the range truncated to ints; the model takes the integer JUCE
    // shows (the nearest one).
    PluginParameterBuilder& addInt(std::uint64_t& value, Vantaform::Action& action, const juce::String& identifier,
                                   const juce::String& name, ParameterRange range);
    PluginParameterBuilder& addInt(std::int32_t& value, Vantaform::Action& action, const juce::String& identifier,
                                   const juce::String& name, ParameterRange range);
    // A choice parameter; the model takes the option JUCE shows, round((options - 1) * x).
    PluginParameterBuilder& addEnum(std::uint64_t& value, Vantaform::Action& action, const juce::String& identifier,
                                    const juce::String& name, const juce::StringArray& options,
                                    std::uint64_t defaultIndex);
    PluginParameterBuilder& addAtomicEnum(std::atomic<std::uint64_t>& value, Vantaform::Action& action,
                                          const juce::String& identifier, const juce::String& name,
                                          const juce::StringArray& options, std::uint64_t defaultIndex);

    // Every subscriber of the processor's parameters leaves its model action and takes no more
    // host values. The processor calls it before its model goes.
    static void detachAll(juce::AudioProcessor& processor);

    // Every parameter of the processor shows its model value, without an edit (after a restored
    // state, whose values are no edits of the user's).
    static void showModelValues(juce::AudioProcessor& processor);

    // The subscriber bound to a parameter, or null when it is not one of the builder's.
    static ParameterSubscriber* subscriberOf(juce::AudioProcessorParameter& parameter);

private:
    juce::AudioProcessor& processor;
};

} // namespace Tessvar
