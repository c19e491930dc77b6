/*
 * Lays an input and an output bus over one device buffer and runs the engine on them in place. The
 * calls go in order: prepare allocates the entries, then for each block map points them at the
 * buffer and process hands them to the engine.
 */
#include "hosts/standalone/DeviceBuses.h"

#include <algorithm>
#include <memory>

namespace orvalund
{

void DeviceBuses::prepare(std::uint64_t maxChannels)
{
    // Room only grows; entries are replaced, not kept, and the zero counts hide them until the
    // next map.
    if (maxChannels > capacity)
    {
        input.channels = std::make_unique<Tessvar::BusReference::Channel[]>(maxChannels);
        output.channels = std::make_unique<Tessvar::BusReference::Channel[]>(maxChannels);
        capacity = maxChannels;
    }
    input.count = 0;
    output.count = 0;
}

void DeviceBuses::map(float* const* channels, std::uint64_t bufferChannels, std::uint64_t numSamples,
                      int highestActiveInput, int highestActiveOutput)
{
    // The device may report channels that the buffer does not hold; those get no entry.
    const std::uint64_t active = highestActiveOutput < 0 ? 0 : std::uint64_t(highestActiveOutput) + 1;
    // Highest output 3 with a buffer of 2 channels gives 2 entries.
    const std::uint64_t c = channels == nullptr ? 0 : std::min({ active, bufferChannels, capacity });
    const bool sameChannels = highestActiveInput >= highestActiveOutput;

    input.count = c;
    output.count = c;
    for (std::uint64_t i = 0; i < c; ++i)
    {
        output.channels[i] = { numSamples, channels[i] };
        input.channels[i] = { numSamples, channels[sameChannels ? i : 0] };
    }
    // With channel 0 as the only source, its copy onto itself is skipped, so later channels read
    // it unchanged.
    for (std::uint64_t i = 0; i < c; ++i)
    {
        const auto& from = input.channels[i];
        const auto& to = output.channels[i];
        if (from.samples != to.samples && from.samples != nullptr && to.samples != nullptr)
            std::copy_n(from.samples, numSamples, to.samples);
    }
}

void DeviceBuses::process(std::atomic<bool>& engineBusy, Tessvar::IAudioProcessor& engine, std::uint64_t numSamples)
{
    // The claim lasts until the return, after the engine has finished.
    if (EngineClaim claim { engineBusy })
    {
        engine.process(input, output, numSamples);
        return;
    }
    // Skipped: the outputs still hold the copied input, which the device must not play.
    for (std::uint64_t i = 0; i < output.count; ++i)
    {
        const auto& channel = output.channels[i];
        if (channel.samples != nullptr)
            std::fill_n(channel.samples, std::min(numSamples, channel.numSamples), 0.0f);
    }
}

} // namespace orvalund
