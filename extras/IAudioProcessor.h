/*
 * Declares what a host exchanges with an audio processor: blocks of channel pointers, MIDI bytes
 * with their sample offsets, and the calls that prepare, run and reset the processing.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Tessvar
{

// The channels of one block. The entries point at samples owned by the host.
class BusReference
{
public:
    struct Channel
    {
        std::uint64_t numSamples = 0;
        float* samples = nullptr;
    };

    BusReference() = default;
    // The array is value-initialised, so each channel starts with no samples and a null pointer.
    // For n = 0 there is no array, and channels must not be indexed.
    explicit BusReference(std::uint64_t n) : count(n), channels(n != 0 ? new Channel[n]() : nullptr) {}

    BusReference(const BusReference&) = delete;
    BusReference& operator=(const BusReference&) = delete;

    std::uint64_t count = 0;
    // Frees the array of entries only, not the samples they point at.
    std::unique_ptr<Channel[]> channels;
};

struct TimedRawMIDIData
{
    std::uint64_t sampleOffset = 0;
    std::vector<std::uint8_t> bytes;
};

class IAudioProcessor
{
public:
    virtual ~IAudioProcessor() = default;

    virtual void reset() = 0;
    virtual void prepare(const std::uint64_t& sampleRate, const std::uint64_t& blockSize) = 0;
    virtual void process(const BusReference& in, BusReference& out, std::uint64_t numSamples) = 0;
    virtual void releaseResources() {}
    virtual void processRawMIDIInput(const std::vector<TimedRawMIDIData>&) {}
    virtual void processRawMIDIOutput(std::vector<TimedRawMIDIData>& out) = 0;
    virtual bool requiresMIDIInput() { return false; }
    virtual void transportTempo(const float&) {}
};

} // namespace Tessvar
