#pragma once

// The state JUCE's VST3 hosting keeps for a plug-in: XML whose "IComponent" element holds the
// component's bytes in base 64. The plug-in's own bytes, the project text, come first, then
// JUCE's trailer, which begins with zeros.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <string>

namespace VST3State
{

inline juce::MemoryBlock componentBytes(const juce::MemoryBlock& wrapped)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary(wrapped.getData(), int(wrapped.getSize()));
    juce::MemoryBlock bytes;
    if (xml != nullptr)
        if (auto* component = xml->getChildByName("IComponent"))
            bytes.fromBase64Encoding(component->getAllSubText());
    return bytes;
}

inline std::string projectText(const juce::MemoryBlock& componentBytes)
{
    const auto* data = static_cast<const char*>(componentBytes.getData());
    return data == nullptr ? std::string() : std::string(data, strnlen(data, componentBytes.getSize()));
}

} // namespace VST3State
