#include "hosts/vst3/JCommonProcessor.h"
#include "app/engine/ProcessingThread.h"

#include "app/model/DataModelJSON.h"
#include "extras/JPluginParameterBuilder.h"
#include "framework/core/Values.h"
#include "hosts/vst3/JCommonProcessorEditor.h"
#include "hosts/vst3/JPluginParameters.h"
#include "hosts/vst3/JPluginServices.h"

#include <algorithm>
#include <utility>

namespace orvalund
{

namespace
{
constexpr const char* pluginName = "orvalund-ff";
// Room for the messages of a busy block; only a block with more messages than this makes the
// list grow.
constexpr std::size_t reservedMessages = 128;

std::shared_ptr<IMessageThread> messageThreadFor(const ControllerServices& services)
{
    installPluginServices();
    return services.messageThread != nullptr ? services.messageThread : getDefaultMessageThread();
}

ControllerServices withMessageThread(ControllerServices services, std::shared_ptr<IMessageThread> thread)
{
    services.messageThread = std::move(thread);
    return services;
}
} // namespace

CommonProcessor::CommonProcessor() : CommonProcessor(ControllerServices {}) {}

CommonProcessor::CommonProcessor(ControllerServices services)
    : juce::AudioProcessor(InitBusProperties()),
      messageThread(messageThreadFor(services)),
      controller(false, withMessageThread(std::move(services), messageThread)),
      hostState(controller, [this] { Tessvar::PluginParameterBuilder::showModelValues(*this); })
{
    PluginParameters::Generate(*this, controller.getMutableDataModel());

    // Every function subscribed to a value of the project runs once, as after a restore. Read
    // into the model directly: this is no restore, and the instance still counts as unedited
    // (a host that only scans it must not have it write the settings store).
    auto& data = controller.getControllerData();
    const auto text = controller.saveToJSONString();
    readWholeProject(data, [&] { readProjectText(text, data.dataModel); });

    _reserveChannels(static_cast<std::size_t>(getTotalNumOutputChannels()));
    messages.reserve(reservedMessages);
}

CommonProcessor::~CommonProcessor()
{
    // The host parameters let go of the model before it goes.
    Tessvar::PluginParameterBuilder::detachAll(*this);
}

juce::AudioProcessor::BusesProperties CommonProcessor::InitBusProperties()
{
    return BusesProperties().withOutput("Stereo Out", juce::AudioChannelSet::stereo(), true);
}

const juce::String CommonProcessor::getName() const
{
    return pluginName;
}

void CommonProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // The layout the host has chosen (every layout is accepted) gets its bus records now.
    _reserveChannels(static_cast<std::size_t>(std::max(getTotalNumInputChannels(), getTotalNumOutputChannels())));
    controller.prepare(Vantaform::saturatingFloatToIndex(sampleRate),
                       static_cast<std::uint64_t>(std::max(0, maximumExpectedSamplesPerBlock)));
}

void CommonProcessor::releaseResources()
{
    controller.releaseResources();
}

void CommonProcessor::_reserveChannels(std::size_t channels)
{
    if (channels <= channelCapacity)
        return;
    for (auto* bus : { &input, &output })
    {
        bus->channels = std::make_unique<Tessvar::BusReference::Channel[]>(channels);
        bus->count = channels;
    }
    channelCapacity = channels;
}

void CommonProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The host's parameter changes arrive on this thread before each block: what they set off
    // must stay as light as the block itself.
    markAsProcessingThread();

    const int samples = std::max(0, buffer.getNumSamples());
    const auto n = static_cast<std::uint64_t>(samples);
    const auto channels = static_cast<std::size_t>(std::max(0, buffer.getNumChannels()));

    if (channels == 0)
    {
        controller.process(noChannels, noChannels, n);
    }
    else
    {
        // Only a host that gives more channels than its layout has gets here with more than
        // were reserved.
        _reserveChannels(channels);
        input.count = channels;
        output.count = channels;
        for (std::size_t c = 0; c < channels; ++c)
        {
            // Both records describe the host's memory; nothing is copied.
            auto* samplesOfChannel = buffer.getWritePointer(static_cast<int>(c));
            input.channels[c] = { n, samplesOfChannel };
            output.channels[c] = { n, samplesOfChannel };
        }
        controller.process(input, output, n);
    }

    // Incoming events stay; each generated one goes after those at its position.
    controller.processRawMIDIOutput(messages);
    for (const auto& message : messages)
    {
        const auto& bytes = message.bytes;
        midi.addEvent(bytes.data(), static_cast<int>(bytes.size()), static_cast<int>(message.sampleOffset));
    }
}

double CommonProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool CommonProcessor::acceptsMidi() const
{
    return true;
}

bool CommonProcessor::producesMidi() const
{
    return true;
}

bool CommonProcessor::isMidiEffect() const
{
    return true;
}

juce::AudioProcessorEditor* CommonProcessor::createEditor()
{
    return new CommonProcessorEditor(*this);
}

bool CommonProcessor::hasEditor() const
{
    return true;
}

int CommonProcessor::getNumPrograms()
{
    return 1;
}

int CommonProcessor::getCurrentProgram()
{
    return 0;
}

void CommonProcessor::setCurrentProgram(int) {}

const juce::String CommonProcessor::getProgramName(int)
{
    return programName;
}

void CommonProcessor::changeProgramName(int, const juce::String&) {}

void CommonProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const auto text = hostState.save();
    destData.reset();
    destData.append(text.data(), text.size());
}

void CommonProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    // Read here, on the host's thread: a host reads the parameters and the state right after
    // this returns, and on Linux the plug-in's message thread may never be the host's.
    hostState.restore(std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(sizeInBytes)));
}

bool CommonProcessor::isBusesLayoutSupported(const BusesLayout&) const
{
    return true;
}

} // namespace orvalund
