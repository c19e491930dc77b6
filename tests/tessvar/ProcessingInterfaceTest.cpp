/*
 * Checks the parts of the audio processor interface that have behaviour of their own: the zeroed
 * entries a BusReference creates for its channel count, and the defaults a processor inherits when
 * it overrides only the pure virtual methods.
 */
#include "extras/IAudioProcessor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Tessvar;

TEST(BusReference, EntriesStartZeroed)
{
    const BusReference empty;
    EXPECT_EQ(empty.count, 0u);
    EXPECT_EQ(empty.channels, nullptr);

    // A count of zero also leaves the pointer null, so it cannot be told from a
    // default-constructed bus.
    const BusReference zeroCount(0);
    EXPECT_EQ(zeroCount.channels, nullptr);

    BusReference bus(3);
    ASSERT_EQ(bus.count, 3u);
    // Asserted rather than expected, because the loop below dereferences the pointer.
    ASSERT_NE(bus.channels, nullptr);
    for (std::uint64_t i = 0; i < bus.count; ++i)
    {
        EXPECT_EQ(bus.channels[i].numSamples, 0u);
        EXPECT_EQ(bus.channels[i].samples, nullptr);
    }
}

namespace
{
// Implements only what the interface leaves open.
class MinimalProcessor : public IAudioProcessor
{
public:
    void reset() override {}
    void prepare(const std::uint64_t&, const std::uint64_t&) override {}
    void process(const BusReference&, BusReference&, std::uint64_t) override {}
    void processRawMIDIOutput(std::vector<TimedRawMIDIData>&) override {}
};
} // namespace

TEST(IAudioProcessor, DefaultsNeedNoMIDIInput)
{
    MinimalProcessor p;
    IAudioProcessor& base = p;
    EXPECT_FALSE(base.requiresMIDIInput());
    // The other defaults accept anything and do nothing.
    base.transportTempo(120.0f);
    base.processRawMIDIInput({ { 3, { 0x90, 60, 100 } } });
    base.releaseResources();
}
