#pragma once

// The bus records of one audio device buffer, for the application's device callback. No
// JUCE here: the component hands over the buffer's channel pointers and the device's
// highest active channels.

#include "extras/IAudioProcessor.h"

#include <atomic>
#include <cstdint>

namespace orvalund
{

// Claim of the engine for one block; false when another caller holds it. Only one caller
// processes at a time, and a caller that finds the engine busy does not wait.
class EngineClaim
{
public:
    explicit EngineClaim(std::atomic<bool>& flag) : busy(flag), claimed(!flag.exchange(true)) {}
    ~EngineClaim()
    {
        if (claimed)
            busy.store(false);
    }
    EngineClaim(const EngineClaim&) = delete;
    EngineClaim& operator=(const EngineClaim&) = delete;
    explicit operator bool() const { return claimed; }

private:
    std::atomic<bool>& busy;
    const bool claimed;
};

class DeviceBuses
{
public:
    // Makes room for `maxChannels` entries per bus. Before the device starts: it allocates.
    void prepare(std::uint64_t maxChannels);

    // Points the buses at the buffer: c entries, c being the highest active output channel
    // plus one (-1: none active), as far as the buffer and the prepared room hold channels.
    // Output entry i covers the buffer's channel i; input entry i the same channel when the
    // highest active input is at least the highest active output, otherwise channel 0.
    // Every output channel then receives a copy of what its input entry covers.
    // No allocation.
    void map(float* const* channels, std::uint64_t bufferChannels, std::uint64_t numSamples, int highestActiveInput,
             int highestActiveOutput);

    // One device block over the mapped buses: the engine processes it when it can be claimed
    // through `engineBusy`; otherwise the block is skipped and its outputs are silenced. No
    // allocation.
    void process(std::atomic<bool>& engineBusy, Tessvar::IAudioProcessor& engine, std::uint64_t numSamples);

    Tessvar::BusReference input;
    Tessvar::BusReference output;

private:
    std::uint64_t capacity = 0;
};

} // namespace orvalund
