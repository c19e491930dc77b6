#pragma once

// The JUCE side of the MIDI ports and of the browser opener. Only JUCE-linked code
// (the hosts and their tests) includes this.

#include "extras/MIDIPorts.h"

#include <functional>
#include <memory>

namespace Tessvar
{

// The system's MIDI outputs as JUCE lists and opens them.
std::shared_ptr<IMIDIDeviceSystem> makeJuceMIDIDeviceSystem();

// Makes JUCE's MIDI outputs the default device system and openInSystemBrowser the browser
// opener. Hosts call it before they build their Controller: a MIDIOutput takes
// its device system when it is built.
void installJuceSystemServices();

// Posts a copy of the function to the message thread and returns at once.
void RunOnUIThread(const std::function<void()>& fn);

} // namespace Tessvar
