// The bus records of an audio device buffer: which buffer channel each entry covers, the copy
// of the inputs onto the outputs, and buffers that hold fewer channels than the device reports.

#include "hosts/standalone/DeviceBuses.h"

#include <gtest/gtest.h>

#include <array>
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

} // namespace
