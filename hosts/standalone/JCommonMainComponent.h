#pragma once

// The application's main component: owns the Controller (application mode), shows the root
// view through the bridge component, and drives the engine from a thread of its own that
// keeps real time at the 44.1 kHz it announces. An audio device, if one were ever opened,
// would drive the engine through the device callback instead.

#include "app/engine/Controller.h"
#include "app/ui/JApplicationView.h"
#include "extras/PacedBlockThread.h"
#include "framework/core/Layout.h"
#include "framework/juce/VantaformComponent.h"
#include "hosts/standalone/DeviceBuses.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <memory>

namespace orvalund
{

class CommonMainComponent : public juce::AudioAppComponent
{
public:
    static constexpr int width = 932;
    static constexpr int height = 430;
    static constexpr std::uint64_t engineSampleRate = 44100;
    static constexpr std::uint64_t engineBlockSize = 512;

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
    // One block on the engine thread: nothing in, nothing out.
    void processEngineBlock();

    Controller controller;
    View::Application rootView;
    Vantaform::VantaformComponent rootComponent;
    Tessvar::PacedBlockThread engineThread;

    // Only one caller processes at a time; a caller that finds the engine busy skips its block
    // rather than wait (the engine thread and a device callback would otherwise overlap). A
    // skipped device block is silent.
    std::atomic<bool> processing { false };
    DeviceBuses deviceBuses;
};

} // namespace orvalund
