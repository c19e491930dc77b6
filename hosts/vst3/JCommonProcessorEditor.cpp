#include "hosts/vst3/JCommonProcessorEditor.h"

#include "framework/core/AnimationController.h"
#include "framework/core/DisplayDialog.h"
#include "hosts/vst3/JCommonProcessor.h"

#include <atomic>

namespace orvalund
{

namespace
{
// Message thread only; atomic for the diagnostics.
std::atomic<int> openEditors { 0 };
} // namespace

CommonProcessorEditor::CommonProcessorEditor(CommonProcessor& p)
    : juce::AudioProcessorEditor(p),
      processor(p),
      rootView(p.getController().getMutableViewModel()),
      rootComponent(&rootView)
{
    ++openEditors;
    Vantaform::AnimationController::instance().init();
    setResizable(true, false);
    setSize(defaultWidth, defaultHeight);
    setWantsKeyboardFocus(true);
    addAndMakeVisible(rootComponent);
    Vantaform::DisplayDialog::setDialogRootComponent(this);
}

CommonProcessorEditor::~CommonProcessorEditor()
{
    // The thread is shared: closing any window stops it until a window opens again.
    Vantaform::AnimationController::instance().shutdown();
    if (Vantaform::DisplayDialog::getDialogRootComponent() == this)
        Vantaform::DisplayDialog::setDialogRootComponent(nullptr);
    // The file chooser is the process's; it must not outlive JUCE, which goes with the last
    // instance, so it goes with the last window.
    if (--openEditors == 0)
        Vantaform::DisplayDialog::releaseFileChooser();
}

void CommonProcessorEditor::paint(juce::Graphics&) {}

void CommonProcessorEditor::resized()
{
    rootComponent.setBounds(getLocalBounds());
}

int CommonProcessorEditor::openEditorCount()
{
    return openEditors.load();
}

} // namespace orvalund
