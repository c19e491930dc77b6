#pragma once

// The application's main component: owns the Controller (application mode), shows the root
// view through the bridge component, and drives the engine from a thread of its own that
// keeps real time at the 44.1 kHz it announces and answers a touch at once. An audio device,
// if one were ever opened, would drive the engine through the device callback instead.

#include "app/engine/Controller.h"
#include "app/ui/JApplicationView.h"
#include "extras/PacedBlockThread.h"
#include "framework/core/Layout.h"
#include "framework/juce/JVantaformComponent.h"
#include "hosts/standalone/DeviceBuses.h"
#include "hosts/standalone/EngineThread.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

namespace orvalund
{

class CommonMainComponent : public juce::AudioAppComponent
{
public:
    static constexpr int width = 932;
    static constexpr int height = 430;
    struct Options
    {
        // Null entries: the process defaults that the application installs.
        ControllerServices services;
        // Null: the steady clock.
        std::shared_ptr<Tessvar::IBlockClock> engineClock;
    };

    CommonMainComponent();
    explicit CommonMainComponent(Options options);
    // Stops and joins the engine thread before anything it uses goes.
    ~CommonMainComponent() override;

    void prepareToPlay(int samplesPerBlockExpected, double sampleRate) override;
    void getNextAudioBlock(const juce::AudioSourceChannelInfo& bufferToFill) override;
    void releaseResources() override {}

    void paint(juce::Graphics& g) override;
    void resized() override;

    Controller& getController() { return controller; }
    bool isEngineThreadRunning() const { return !engineThread.hasStopped(); }

private:
    Controller controller;
    View::Application rootView;
    Vantaform::VantaformComponent rootComponent;
    EngineThread engineThread;
    DeviceBuses deviceBuses;
};

} // namespace orvalund
