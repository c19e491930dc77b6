/*
 * Keeps a choice of audio devices, buffer size and sample rate and applies it to whichever device
 * access is set. The setters store the value first and pass it on second, so a choice made while
 * there is no access waits until useDevices replays it. The getters don't return that stored
 * choice: they ask the access what is running now, and give an empty result or 0 when there is no
 * device. The index methods look up the running value in the matching option list and give -1 when
 * it isn't there.
 */
#include "extras/AudioSetupHandler.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>

namespace Tessvar
{

namespace
{
int toInt(std::uint64_t v)
{
    // The clamp has to come before the cast: 3000000000 becomes 2147483647, where a bare cast
    // could turn negative.
    return static_cast<int>(std::min<std::uint64_t>(v, INT_MAX));
}

// Truncates towards zero; negative and non-finite readings count as 0.
std::uint64_t truncatedRate(double rate)
{
    // Infinity is caught here and gives 0, so it never reaches the upper limit below.
    if (!std::isfinite(rate) || rate < 1.0)
        return 0;
    // As a double this literal rounds to 2^64, the first value that no longer fits, and casting
    // that would be undefined. A reading of 44100.7 passes both tests and becomes 44100.
    if (rate >= 18446744073709551615.0)
        return UINT64_MAX;
    return static_cast<std::uint64_t>(rate);
}

std::int64_t indexOf(const std::vector<std::string>& options, const std::string& text)
{
    const auto it = std::find(options.begin(), options.end(), text);
    return it == options.end() ? -1 : static_cast<std::int64_t>(it - options.begin());
}

// Position of the first option that reads as the unsigned decimal `number`.
std::int64_t indexOfNumber(const std::vector<std::string>& options, std::uint64_t number)
{
    for (std::size_t i = 0; i < options.size(); ++i)
    {
        const auto& text = options[i];
        std::uint64_t parsed = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
        // The end check demands that the whole text is a number: "48000" matches 48000, but "48000
        // Hz" stops at the space and is passed over.
        if (error == std::errc() && end == text.data() + text.size() && parsed == number)
            return static_cast<std::int64_t>(i);
    }
    return -1;
}
} // namespace

AudioSetupHandler::AudioSetupHandler() = default;
AudioSetupHandler::~AudioSetupHandler() = default;

void AudioSetupHandler::setDeviceAccess(AudioDeviceAccess* access, const std::uint64_t& numInputChannels,
                                        std::uint64_t numOutputChannels)
{
    // If an adapter was in use, devices still points at it after the reset, until useDevices
    // overwrites the pointer. Nothing may go through devices in between.
    deviceManager = nullptr;
    ownedAdapter.reset();
    useDevices(access, numInputChannels, numOutputChannels);
}

void AudioSetupHandler::useDevices(AudioDeviceAccess* access, std::uint64_t numInputChannels,
                                   std::uint64_t numOutputChannels)
{
    devices = access;
    if (devices == nullptr)
        return;

    // One missing name is enough to open the defaults. With only an output stored, the default
    // pair opens first, setAudioOutput then switches the output, and setAudioInput returns early
    // and leaves the default input.
    if (audioOutput.empty() || audioInput.empty())
        devices->initialiseWithDefaultDevices(toInt(numInputChannels), toInt(numOutputChannels));

    // The devices are chosen before buffer size and rate, so that those two are requested for the
    // chosen devices. Each call is a setup change of its own.
    setAudioOutput(audioOutput);
    setAudioInput(audioInput);
    applyBufferSize();
    setSampleRate(sampleRate);
}

void AudioSetupHandler::setAudioOutput(const std::string& name)
{
    if (name.empty())
        return;
    // Stored before the lookup, so a name that this access doesn't list is kept and tried again by
    // the next useDevices.
    audioOutput = name;
    if (devices == nullptr)
        return;
    if (indexOf(getAudioOutputOptions(), name) < 0)
    {
        std::printf("couldn't set output port: '%s'\n", name.c_str());
        std::fflush(stdout);
        return;
    }
    // Capturing the name by reference relies on changeSetup running the function before it
    // returns.
    devices->changeSetup([&name](AudioDeviceChoice& setup) { setup.outputDeviceName = name; });
}

void AudioSetupHandler::setAudioInput(const std::string& name)
{
    if (name.empty())
        return;
    audioInput = name;
    if (devices == nullptr)
        return;
    if (indexOf(getAudioInputOptions(), name) < 0)
    {
        std::printf("couldn't set input port: '%s'\n", name.c_str());
        std::fflush(stdout);
        return;
    }
    devices->changeSetup([&name](AudioDeviceChoice& setup) { setup.inputDeviceName = name; });
}

void AudioSetupHandler::setBufferSize(const std::uint64_t& size)
{
    bufferSize = size;
    applyBufferSize();
}

void AudioSetupHandler::setSampleRate(const std::uint64_t& rate)
{
    sampleRate = rate;
    applySampleRate();
}

void AudioSetupHandler::applyBufferSize()
{
    if (devices == nullptr)
        return;
    // A stored 0, the value before the first setBufferSize, is sent as well and asks for the
    // device's default.
    const int size = toInt(bufferSize);
    devices->changeSetup([size](AudioDeviceChoice& setup) { setup.bufferSize = size; });
}

void AudioSetupHandler::applySampleRate()
{
    if (devices == nullptr)
        return;
    const auto rate = static_cast<double>(sampleRate);
    devices->changeSetup([rate](AudioDeviceChoice& setup) { setup.sampleRate = rate; });
}

std::string AudioSetupHandler::getAudioOutput()
{
    if (devices == nullptr)
        return {};
    const auto device = devices->getCurrentDevice();
    return device ? device->name : std::string();
}

std::string AudioSetupHandler::getAudioInput()
{
    if (devices == nullptr || !devices->getCurrentDevice())
        return {};
    // The device state holds a single name, which getAudioOutput reports, so the input's name has
    // to come from the setup.
    return devices->getSetup().inputDeviceName;
}

std::uint64_t AudioSetupHandler::getBufferSize()
{
    if (devices == nullptr)
        return 0;
    const auto device = devices->getCurrentDevice();
    // A negative size must not reach the unsigned cast, where -1 would become
    // 18446744073709551615.
    return device ? static_cast<std::uint64_t>(std::max(device->currentBufferSize, 0)) : 0;
}

std::uint64_t AudioSetupHandler::getSampleRate()
{
    if (devices == nullptr)
        return 0;
    const auto device = devices->getCurrentDevice();
    return device ? truncatedRate(device->currentSampleRate) : 0;
}

std::uint64_t AudioSetupHandler::getInputChannelCount()
{
    if (devices == nullptr)
        return 0;
    const auto device = devices->getCurrentDevice();
    return device ? device->inputChannelCount : 0;
}

std::uint64_t AudioSetupHandler::getOutputChannelCount()
{
    if (devices == nullptr)
        return 0;
    const auto device = devices->getCurrentDevice();
    return device ? device->outputChannelCount : 0;
}

std::vector<std::string> AudioSetupHandler::getSampleRateOptions()
{
    std::vector<std::string> options;
    if (devices == nullptr)
        return options;
    const auto device = devices->getCurrentDevice();
    if (!device)
        return options;
    // The same truncation as in getSampleRate, so that getSampleRateIndex can match the two:
    // 44100.5 reads as 44100 on both sides.
    for (const double rate : device->availableSampleRates)
        options.push_back(std::to_string(truncatedRate(rate)));
    return options;
}

std::int64_t AudioSetupHandler::getSampleRateIndex()
{
    return indexOfNumber(getSampleRateOptions(), getSampleRate());
}

std::vector<std::string> AudioSetupHandler::getBufferSizeOptions()
{
    return { "64", "128", "256", "512", "1024" };
}

std::int64_t AudioSetupHandler::getBufferSizeIndex()
{
    // The options are a fixed list and don't follow the device: a running size of 256 gives 2,
    // while 480 gives -1.
    return indexOfNumber(getBufferSizeOptions(), getBufferSize());
}

std::vector<std::string> AudioSetupHandler::getAudioOutputOptions()
{
    return devices != nullptr ? devices->getDeviceNames(false) : std::vector<std::string>();
}

std::vector<std::string> AudioSetupHandler::getAudioInputOptions()
{
    return devices != nullptr ? devices->getDeviceNames(true) : std::vector<std::string>();
}

std::int64_t AudioSetupHandler::getAudioOutputIndex()
{
    return indexOf(getAudioOutputOptions(), getAudioOutput());
}

std::int64_t AudioSetupHandler::getAudioInputIndex()
{
    return indexOf(getAudioInputOptions(), getAudioInput());
}

} // namespace Tessvar
