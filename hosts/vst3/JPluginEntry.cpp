// The one function JUCE's plug-in client calls: once per plug-in instance.

#include "hosts/vst3/JCommonProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new orvalund::CommonProcessor();
}
