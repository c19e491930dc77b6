#include "extras/JMIDIPorts.h"

#include "extras/SystemBrowser.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <mutex>

namespace Tessvar
{

namespace
{
class JuceMIDIOutputDevice final : public IMIDIOutputDevice
{
public:
    explicit JuceMIDIOutputDevice(std::unique_ptr<juce::MidiOutput> d) : device(std::move(d)) {}

    std::string getName() const override { return device->getName().toStdString(); }

    void sendNow(const std::uint8_t* data, std::size_t size) override
    {
        const juce::MidiMessage message(data, static_cast<int>(size));
        // JUCE's outputs keep per-device encoder state, and two queues of one port may
        // be drained on two threads.
        std::lock_guard<std::mutex> lock(sendMutex);
        device->sendMessageNow(message);
    }

private:
    std::unique_ptr<juce::MidiOutput> device;
    std::mutex sendMutex;
};

class JuceMIDIDeviceSystem final : public IMIDIDeviceSystem
{
public:
    std::vector<MIDIDeviceInfo> getAvailableOutputs() override
    {
        std::vector<MIDIDeviceInfo> list;
        for (const auto& info : juce::MidiOutput::getAvailableDevices())
            list.push_back({ info.name.toStdString(), info.identifier.toStdString() });
        return list;
    }

    std::unique_ptr<IMIDIOutputDevice> openOutput(const std::string& identifier) override
    {
        auto device = juce::MidiOutput::openDevice(juce::String(identifier));
        if (device == nullptr)
            return nullptr;
        return std::make_unique<JuceMIDIOutputDevice>(std::move(device));
    }
};
} // namespace

std::shared_ptr<IMIDIDeviceSystem> makeJuceMIDIDeviceSystem()
{
    return std::make_shared<JuceMIDIDeviceSystem>();
}

void installJuceSystemServices()
{
    setDefaultMIDIDeviceSystem(makeJuceMIDIDeviceSystem());
    // Not JUCE's launcher: it leaves the shell it starts the browser with unreaped.
#if JUCE_WINDOWS
    // The shell's own opener returns at once and leaves no child behind.
    OpenManualInBrowser::setOpener([](const std::string& url) { juce::URL(url).launchInDefaultBrowser(); });
#else
    OpenManualInBrowser::setOpener([](const std::string& url) { openInSystemBrowser(url); });
#endif
}

void RunOnUIThread(const std::function<void()>& fn)
{
    juce::MessageManager::callAsync(fn);
}

} // namespace Tessvar
