#pragma once

// The eight host parameters, in the order of their indices 0 to 7: "value X", "value Y",
// "value Hit" (0 to 1), "hold mode" ("off", "hold", "loop", "once"), "toggle", "trigger",
// "reverse", "ping", each bound to its performer value of the project's controls.

#include "app/model/DataModel.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvalund::PluginParameters
{

void Generate(juce::AudioProcessor& processor, DataModel& model);

} // namespace orvalund::PluginParameters
