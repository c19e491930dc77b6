// The bus records of an audio device buffer: which buffer channel each entry covers, the copy
// of the inputs onto the outputs, buffers that hold fewer channels than the device reports, and
// a block the engine cannot take.

#include "hosts/standalone/DeviceBuses.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace
{

using orvalund::DeviceBuses;

constexpr std::uint64_t samples = 8;

struct Buffer
{
    explicit Buffer(std::size_t channelCount) : data(channelCount, std::vector<float>(samples + 2))
    {
        for (std::size_t c = 0; c < channelCount; ++c)
        {
            for (std::size_t i = 0; i < data[c].size(); ++i)
                data[c][i] = float(c + 1) * 100.0f + float(i);
            pointers.push_back(data[c].data());
        }
    }
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

TEST(DeviceBuses, EntriesFollowTheHighestActiveChannels)
{
    struct Case
    {
        const char* name;
        std::size_t bufferChannels;
        int highestInput;
        int highestOutput;
        std::uint64_t entries;
        std::array<int, 3> inputFrom; // buffer channel of each input entry
    };
    const Case cases[] = {
        { "stereo in and out", 2, 1, 1, 2, { 0, 1, -1 } },
        { "more inputs than outputs", 3, 2, 1, 2, { 0, 1, -1 } },
        { "mono input to stereo output", 2, 0, 1, 2, { 0, 0, -1 } },
        { "no inputs", 3, -1, 2, 3, { 0, 0, 0 } },
        { "no outputs", 2, 1, -1, 0, { -1, -1, -1 } },
        // The device reports a channel the buffer does not hold: no entry points past it.
        { "sparse outputs", 1, -1, 3, 1, { 0, -1, -1 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Buffer buffer(c.bufferChannels);
        const auto original = buffer.data;
        DeviceBuses buses;
        buses.prepare(4);
        buses.map(buffer.pointers.data(), buffer.pointers.size(), samples, c.highestInput, c.highestOutput);

        ASSERT_EQ(buses.input.count, c.entries);
        ASSERT_EQ(buses.output.count, c.entries);
        for (std::uint64_t i = 0; i < c.entries; ++i)
        {
            const auto from = std::size_t(c.inputFrom[i]);
            EXPECT_EQ(buses.output.channels[i].samples, buffer.pointers[i]);
            EXPECT_EQ(buses.output.channels[i].numSamples, samples);
            EXPECT_EQ(buses.input.channels[i].samples, buffer.pointers[from]);
            EXPECT_EQ(buses.input.channels[i].numSamples, samples);
            // The output holds the input's samples, and nothing past the block is touched.
            for (std::uint64_t s = 0; s < samples; ++s)
                EXPECT_EQ(buffer.data[i][s], original[from][s]) << "entry " << i << " sample " << s;
            EXPECT_EQ(buffer.data[i][samples], original[i][samples]);
        }
        // Channels without an entry keep what they held.
        for (std::size_t ch = c.entries; ch < c.bufferChannels; ++ch)
            EXPECT_EQ(buffer.data[ch], original[ch]);
    }
}

TEST(DeviceBuses, NoMoreEntriesThanPrepared)
{
    Buffer buffer(4);
    DeviceBuses buses;
    buses.prepare(2);
    buses.map(buffer.pointers.data(), buffer.pointers.size(), samples, 3, 3);
    EXPECT_EQ(buses.output.count, 2u);
    EXPECT_EQ(buses.input.count, 2u);

    // Unprepared: no room, no entries.
    DeviceBuses none;
    none.map(buffer.pointers.data(), buffer.pointers.size(), samples, 3, 3);
    EXPECT_EQ(none.output.count, 0u);
}

// Counts the blocks it is given and writes a mark into its outputs.
class MarkingEngine final : public Tessvar::IAudioProcessor
{
public:
    void reset() override {}
    void prepare(const std::uint64_t&, const std::uint64_t&) override {}
    void process(const Tessvar::BusReference&, Tessvar::BusReference& out, std::uint64_t numSamples) override
    {
        ++blocks;
        for (std::uint64_t c = 0; c < out.count; ++c)
            for (std::uint64_t i = 0; i < numSamples; ++i)
                out.channels[c].samples[i] = -1.0f;
    }
    void processRawMIDIOutput(std::vector<Tessvar::TimedRawMIDIData>&) override {}

    int blocks = 0;
};

TEST(DeviceBuses, ABlockTheEngineCannotTakeIsSilentNotTheInput)
{
    struct Case
    {
        const char* name;
        bool engineBusy;
        float expected; // every output sample of the block
    };
    const Case cases[] = { { "engine free", false, -1.0f }, { "engine busy elsewhere", true, 0.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A mono input copied onto both outputs.
        Buffer buffer(2);
        const auto original = buffer.data;
        DeviceBuses buses;
        buses.prepare(2);
        buses.map(buffer.pointers.data(), buffer.pointers.size(), samples, 0, 1);
        std::atomic<bool> busy { c.engineBusy };
        MarkingEngine engine;

        buses.process(busy, engine, samples);

        EXPECT_EQ(engine.blocks, c.engineBusy ? 0 : 1);
        // The claim is given back, and a claim held elsewhere is left to its holder.
        EXPECT_EQ(busy.load(), c.engineBusy);
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            for (std::uint64_t s = 0; s < samples; ++s)
                EXPECT_EQ(buffer.data[ch][s], c.expected) << "channel " << ch << " sample " << s;
            EXPECT_EQ(buffer.data[ch][samples], original[ch][samples]);
        }
    }
}

} // namespace
