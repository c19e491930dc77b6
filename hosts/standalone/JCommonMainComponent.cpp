#include "JCommonMainComponent.h"

#include "framework/core/Animation.h"
#include "framework/core/DisplayDialog.h"

#include <algorithm>
#include <thread>

namespace orvalund
{

namespace
{
Tessvar::PacedBlockThread::Settings engineSettings()
{
    Tessvar::PacedBlockThread::Settings s;
    s.sampleRate = CommonMainComponent::engineSampleRate;
    s.blockSize = CommonMainComponent::engineBlockSize;
    return s;
}

// RAII claim of the engine for one block; false when another caller holds it.
class EngineClaim
{
public:
    explicit EngineClaim(std::atomic<bool>& flag) : busy(flag), claimed(!flag.exchange(true)) {}
    ~EngineClaim()
    {
        if (claimed)
            busy.store(false);
    }
    explicit operator bool() const { return claimed; }

private:
    std::atomic<bool>& busy;
    const bool claimed;
};
} // namespace

CommonMainComponent::CommonMainComponent() : CommonMainComponent(Options {}) {}

CommonMainComponent::CommonMainComponent(Options options)
    : controller(true, std::move(options.services)), rootView(controller.getMutableViewModel()),
      rootComponent(&rootView), engineThread(std::move(options.engineClock), engineSettings())
{
    Vantaform::AnimationController::instance().init();

    // No channels: no audio device is opened, and the engine thread alone drives the engine.
    setAudioChannels(0, 0);
    controller.getMutableAudioSetupHandler().setDeviceManager(&deviceManager, 0, 0);

    setSize(width, height);
    setWantsKeyboardFocus(true);
    addAndMakeVisible(rootComponent);

    controller.prepare(engineSampleRate, engineBlockSize);
    engineThread.start([this](std::uint64_t) { processEngineBlock(); });

    // File choosers and confirm boxes attach to the main component.
    Vantaform::DisplayDialog::setDialogRootComponent(this);
}

CommonMainComponent::~CommonMainComponent()
{
    // A dialog answered from now on must not reach a component that is going.
    if (auto* root = Vantaform::DisplayDialog::getDialogRootComponent(); root == this || isParentOf(root))
        Vantaform::DisplayDialog::setDialogRootComponent(nullptr);

    engineThread.stop();
    Vantaform::AnimationController::instance().shutdown();
    shutdownAudio();
    // The members go in reverse order: the bridge component, the root view, then the
    // Controller, which saves the project on the way out.
}

void CommonMainComponent::processEngineBlock()
{
    static Tessvar::BusReference dummy;
    if (EngineClaim claim { processing })
        controller.process(dummy, dummy, engineBlockSize);
}

void CommonMainComponent::prepareToPlay(int samplesPerBlockExpected, double sampleRate)
{
    // Before the device starts: the buses get room for every channel it may hand over.
    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        const auto outs = device->getActiveOutputChannels().getHighestBit() + 1;
        const auto ins = device->getActiveInputChannels().getHighestBit() + 1;
        deviceBuses.prepare(static_cast<std::uint64_t>(std::max({ outs, ins, 0 })));
    }
    // Not on the processing side: it waits for a block in progress rather than skip.
    for (;;)
    {
        if (EngineClaim claim { processing })
        {
            controller.prepare(static_cast<std::uint64_t>(sampleRate < 0.0 ? 0.0 : sampleRate),
                               static_cast<std::uint64_t>(samplesPerBlockExpected < 0 ? 0 : samplesPerBlockExpected));
            return;
        }
        std::this_thread::yield();
    }
}

void CommonMainComponent::getNextAudioBlock(const juce::AudioSourceChannelInfo& bufferToFill)
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr || bufferToFill.buffer == nullptr)
        return;
    auto& buffer = *bufferToFill.buffer;
    const auto n = static_cast<std::uint64_t>(buffer.getNumSamples());
    deviceBuses.map(buffer.getArrayOfWritePointers(), static_cast<std::uint64_t>(buffer.getNumChannels()), n,
                    device->getActiveInputChannels().getHighestBit(),
                    device->getActiveOutputChannels().getHighestBit());
    if (EngineClaim claim { processing })
        controller.process(deviceBuses.input, deviceBuses.output, n);
}

void CommonMainComponent::paint(juce::Graphics& g)
{
    g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
}

void CommonMainComponent::resized()
{
    rootComponent.setBounds(getLocalBounds());
}

} // namespace orvalund
