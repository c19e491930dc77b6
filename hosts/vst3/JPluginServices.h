#pragma once

// What the plug-in takes from JUCE, installed once per process before the first instance
// builds its Controller: the dialogs, the setup page's delayed calls, the message thread and
// the settings store that the application shares. The system's MIDI devices are never
// installed: a plug-in instance hands its messages to the host and opens no port.

namespace orvalund
{

void installPluginServices();

} // namespace orvalund
