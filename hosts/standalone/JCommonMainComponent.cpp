#include "hosts/standalone/JCommonMainComponent.h"

#include "framework/core/AnimationController.h"
#include "framework/core/DisplayDialog.h"

#include <algorithm>

namespace orvalund
{

CommonMainComponent::CommonMainComponent() : CommonMainComponent(Options {}) {}

CommonMainComponent::CommonMainComponent(Options options)
    : controller(true, std::move(options.services)),
      rootView(controller.getMutableViewModel()),
      rootComponent(&rootView),
      engineThread(controller, std::move(options.engineClock))
{
    Vantaform::AnimationController::instance().init();

    // No channels: no audio device is opened, and the engine thread alone drives the engine.
    setAudioChannels(0, 0);
    controller.getMutableAudioSetupHandler().setDeviceManager(&deviceManager, 0, 0);

    setSize(width, height);
    setWantsKeyboardFocus(true);
    addAndMakeVisible(rootComponent);

    engineThread.start();

    // File choosers and confirm boxes attach to the main component.
    Vantaform::DisplayDialog::setDialogRootComponent(this);

    // A stored project that could not be read was kept aside, and the performer sees an empty
    // project: the window says why and where the old one is, once it is up.
    if (auto kept = controller.getUnreadableProjectPath(); !kept.empty())
        juce::MessageManager::callAsync(
            [self = juce::Component::SafePointer<CommonMainComponent>(this), kept = std::move(kept)] {
                if (self == nullptr)
                    return;
                Vantaform::ViewModel::DialogWarning warning;
                warning.title = "orvalund-ff";
                warning.message = "The stored project could not be read. It was kept in\n" + kept +
                                  "\nand a new project was started.";
                warning.buttonText = "ok";
                Vantaform::DisplayDialog::SyncWarning(warning);
            });
}

CommonMainComponent::~CommonMainComponent()
{
    // A dialog answered from now on must not reach a component that is going.
    if (auto* root = Vantaform::DisplayDialog::getDialogRootComponent(); root == this || isParentOf(root))
        Vantaform::DisplayDialog::setDialogRootComponent(nullptr);

    engineThread.stop();
    Vantaform::AnimationController::instance().shutdown();
    shutdownAudio();
    // The members go in reverse order: the stopped engine thread, the bridge component, the
    // root view, then the Controller, which saves the project on the way out.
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
    engineThread.prepareForDevice(
        static_cast<std::uint64_t>(sampleRate < 0.0 ? 0.0 : sampleRate),
        static_cast<std::uint64_t>(samplesPerBlockExpected < 0 ? 0 : samplesPerBlockExpected));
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
    engineThread.processDeviceBlock(deviceBuses, n);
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
