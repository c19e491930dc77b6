#pragma once

// The last step of a layer's per-sample road: its three outputs become Control Change
// messages, one per output whose 7-bit value changed.

#include "app/model/DataModel.h"
#include "extras/IAudioProcessor.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvalund
{

// Messages waiting for collection, in the order produced. Clearing keeps the records and
// their byte buffers, so once a list has held a block's worth, producing allocates nothing.
class PendingMIDIMessages
{
public:
    // Room for `n` records, the first `ready` of them with their byte buffers made now: the
    // messages of the first blocks of a new player, made on the processing thread, then need no
    // allocation there.
    void reserve(std::size_t n, std::size_t ready);
    void append(std::uint64_t sampleOffset, std::uint8_t status, std::uint8_t controller, std::uint8_t value);
    void clear() { used = 0; }

    std::size_t size() const { return used; }
    bool empty() const { return used == 0; }
    const Tessvar::TimedRawMIDIData& operator[](std::size_t i) const { return records[i]; }
    const Tessvar::TimedRawMIDIData* begin() const { return records.data(); }
    const Tessvar::TimedRawMIDIData* end() const { return records.data() + used; }

private:
    std::vector<Tessvar::TimedRawMIDIData> records;
    std::size_t used = 0;
};

class LayerMIDIOutput
{
public:
    // Room for this many messages is made up front, so a block with a few changes
    // does not grow the list on the processing thread.
    static constexpr std::size_t reservedMessages = 256;
    // Messages with buffers made up front: a new player's first block sends three per layer,
    // a busy block a few more.
    static constexpr std::size_t readyMessages = 32;

    // `mainLayer` supplies the channels and controller numbers that `layer` does not override;
    // null means `layer` is its own main layer.
    LayerMIDIOutput(std::shared_ptr<Layer> mainLayer, std::shared_ptr<Layer> layer);

    LayerMIDIOutput(const LayerMIDIOutput&) = delete;
    LayerMIDIOutput& operator=(const LayerMIDIOutput&) = delete;

    // Appends a message for every output whose 7-bit value differs from the previous call's.
    void _outputMIDIValues(unsigned long long sampleOffset);

    Vantaform::AtomicFloatValue valueX { 0.0f };
    Vantaform::AtomicFloatValue valueY { 0.0f };
    Vantaform::AtomicFloatValue valueHit { 0.0f };
    std::shared_ptr<Layer> mainLayer;
    std::shared_ptr<Layer> layer;
    PendingMIDIMessages messages;
    // 255 is never produced (values are at most 127), so the first call sends all three.
    std::uint8_t lastX = 0xFF;
    std::uint8_t lastY = 0xFF;
    std::uint8_t lastHit = 0xFF;
};

// A stored controller number or range bound as a data byte: above 127 counts as 127. The
// stored values stay as they were read.
inline std::uint8_t dataByte(std::uint8_t stored)
{
    return stored > 127 ? std::uint8_t(127) : stored;
}

// The 7-bit value of `value` in the range from `min` (value 0) to `max` (value 1), clamped to
// the range. Bounds above 127 count as 127; NaN gives the range's low end.
inline std::uint8_t scaleToControlValue(float value, std::uint8_t min, std::uint8_t max)
{
    const float lo = static_cast<float>(dataByte(min));
    const float hi = static_cast<float>(dataByte(max));
    const float v = lo + value * (hi - lo);
    const float low = lo < hi ? lo : hi;
    const float high = lo < hi ? hi : lo;
    if (v > high)
        return static_cast<std::uint8_t>(high);
    // Written so that NaN fails the test and lands on the low end.
    if (v >= low)
        return static_cast<std::uint8_t>(v);
    return static_cast<std::uint8_t>(low);
}

// Status byte of a Control Change on `channel`; channels outside 1..16 are pulled into it.
inline std::uint8_t controlChangeStatus(std::uint8_t channel)
{
    const std::uint8_t c = channel < 1 ? std::uint8_t(1) : (channel > 16 ? std::uint8_t(16) : channel);
    return static_cast<std::uint8_t>(0xAF + c);
}

} // namespace orvalund
