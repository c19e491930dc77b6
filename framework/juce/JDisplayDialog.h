#pragma once

// The JUCE side of the dialogs. Only JUCE-linked code (the hosts and their tests) calls it.

namespace Vantaform
{

// Makes JUCE's message boxes and file choosers the dialogs' show functions. Hosts call it
// once at start-up, on the message thread; before JUCE shuts down they call
// DisplayDialog::releaseFileChooser().
void installJuceDialogs();

} // namespace Vantaform
