/*
 * Registers the plug-in's parameters on a processor in one chained builder expression, handing the
 * builder the value and action members of each control in the project's main controls.
 */
#include "hosts/vst3/JPluginParameters.h"

#include "extras/JPluginParameterBuilder.h"

namespace orvalund::PluginParameters
{

void Generate(juce::AudioProcessor& processor, DataModel& model)
{
    auto& controls = model.main.controls;
    const Tessvar::ParameterRange unit { 0.0f, 1.0f, 0.0f };
    // Call order sets the parameter index, so a new entry belongs at the end: inserting one after
    // "hold mode" would shift "toggle" from 4 to 5 and everything behind it too.
    Tessvar::PluginParameterBuilder(processor)
        .addAtomicFloat(controls.touchX.value, controls.touchX.action, "value X", "value X", unit)
        .addAtomicFloat(controls.touchY.value, controls.touchY.action, "value Y", "value Y", unit)
        .addAtomicFloat(controls.touchHit.value, controls.touchHit.action, "value Hit", "value Hit", unit)
        .addAtomicEnum(controls.holdMode.value, controls.holdMode.action, "hold mode", "hold mode",
                       { "off", "hold", "loop", "once" }, 0)
        .addAtomicBool(controls.toggle.value, controls.toggle.action, "toggle", "toggle", false)
        .addAtomicBool(controls.trigger.value, controls.trigger.action, "trigger", "trigger", false)
        .addAtomicBool(controls.reverse.value, controls.reverse.action, "reverse", "reverse", false)
        .addAtomicBool(controls.ping.value, controls.ping.action, "ping", "ping", false);
}

} // namespace orvalund::PluginParameters
