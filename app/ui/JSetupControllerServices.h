#pragma once

// The JUCE side of the setup page's services. Only JUCE-linked code includes this.

#include "app/ui/IDelayedCalls.h"

#include <memory>

namespace orvalund
{

// Delayed calls on JUCE timers of the message thread.
std::shared_ptr<IDelayedCalls> makeJuceDelayedCalls();

// Makes JUCE's delayed calls the default. Hosts call it before they build their Controller.
void installJuceSetupControllerServices();

} // namespace orvalund
