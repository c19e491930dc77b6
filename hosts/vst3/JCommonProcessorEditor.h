#pragma once

// The plug-in window's content: the root view over the processor's view model, mirrored into
// JUCE by one bridge component laid over the whole editor. The view model lives in the
// processor, so a window closed and opened again shows the same page and control states.

#include "app/ui/JApplicationView.h"
#include "framework/juce/JVantaformComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvalund
{

class CommonProcessor;

class CommonProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    static constexpr int defaultWidth = 932;
    static constexpr int defaultHeight = 430;

    explicit CommonProcessorEditor(CommonProcessor& processor);
    ~CommonProcessorEditor() override;

    CommonProcessorEditor(const CommonProcessorEditor&) = delete;
    CommonProcessorEditor& operator=(const CommonProcessorEditor&) = delete;

    // The root view paints the background.
    void paint(juce::Graphics&) override;
    void resized() override;

    View::Application& getRootView() { return rootView; }
    Vantaform::VantaformComponent& getBridgeComponent() { return rootComponent; }
    // Editors open in this process (diagnostics and tests).
    static int openEditorCount();

private:
    CommonProcessor& processor;
    View::Application rootView;
    Vantaform::VantaformComponent rootComponent;
};

} // namespace orvalund
