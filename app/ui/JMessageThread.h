#pragma once

// JUCE's message thread behind IMessageThread. Only JUCE-linked code includes this.

#include "app/ui/IMessageThread.h"

#include <memory>

namespace orvalund
{

std::shared_ptr<IMessageThread> makeJuceMessageThread();

// Makes JUCE's message thread the default. Hosts call it before they build their Controller.
void installJuceMessageThread();

} // namespace orvalund
