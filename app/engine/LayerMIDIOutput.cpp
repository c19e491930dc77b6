/*
 * Turns a layer's three outputs into Control Change messages. Each call scales the values to 7
 * bits, compares them with the previous call's and queues a message for each that differs. The
 * queue reuses its records, so it grows only past the largest count it has held.
 */
#include "app/engine/LayerMIDIOutput.h"

#include <algorithm>

namespace orvalund
{

void PendingMIDIMessages::reserve(std::size_t n, std::size_t ready)
{
    records.reserve(std::max(n, ready));
    // These records are spare: `used` stays as it is, so they do not count as waiting messages.
    while (records.size() < ready)
        records.push_back({ 0, { 0, 0, 0 } });
}

void PendingMIDIMessages::append(std::uint64_t sampleOffset, std::uint8_t status, std::uint8_t controller,
                                 std::uint8_t value)
{
    if (used < records.size())
    {
        auto& r = records[used];
        r.sampleOffset = sampleOffset;
        // The record keeps its three-byte buffer from earlier use: no allocation.
        r.bytes.resize(3);
        r.bytes[0] = status;
        r.bytes[1] = controller;
        r.bytes[2] = value;
    }
    else
    {
        records.push_back({ sampleOffset, { status, controller, value } });
    }
    ++used;
}

// mainLayer is declared first and so initialised first: its fallback copies `layer_` before that
// is moved from.
LayerMIDIOutput::LayerMIDIOutput(std::shared_ptr<Layer> mainLayer_, std::shared_ptr<Layer> layer_)
    : mainLayer(mainLayer_ != nullptr ? std::move(mainLayer_) : layer_),
      layer(std::move(layer_))
{
    messages.reserve(reservedMessages, readyMessages);
}

void LayerMIDIOutput::_outputMIDIValues(unsigned long long sampleOffset)
{
    const Layer& own = *layer;
    const Layer& main = *mainLayer;

    // Fractions are dropped: 0.5 in the range 0 to 127 gives 63.5, sent as 63, and a move to 0.503
    // sends nothing.
    const std::uint8_t x = scaleToControlValue(valueX.get(), own.x.min.load(), own.x.max.load());
    const std::uint8_t y = scaleToControlValue(valueY.get(), own.y.min.load(), own.y.max.load());
    const std::uint8_t hit = scaleToControlValue(valueHit.get(), own.hit.min.load(), own.hit.max.load());
    const bool changedX = x != lastX;
    const bool changedY = y != lastY;
    const bool changedHit = hit != lastHit;
    lastX = x;
    lastY = y;
    lastHit = hit;
    // Channels and controller numbers matter only for a message: most samples send none.
    if (!(changedX || changedY || changedHit))
        return;

    const auto controller = [](const SingleControl& ownControl, const SingleControl& mainControl) {
        return dataByte(ownControl.override_cc.get() ? ownControl.cc.load() : mainControl.cc.load());
    };

    std::uint8_t channelX = main.x.channel.load();
    std::uint8_t channelY = main.y.channel.load();
    std::uint8_t channelHit = main.hit.channel.load();
    const bool common = own.commonChannel.get();
    // The order of these steps decides which channel wins. With main X on 3, a common channel and
    // own X overridden to 5, Y stays on 3; if the common channel is overridden too, Y follows to
    // 5.
    if (common)
    {
        channelY = channelX;
        channelHit = channelX;
    }
    if (own.x.override_channel.get())
        channelX = own.x.channel.load();
    if (own.y.override_channel.get())
        channelY = own.y.channel.load();
    if (own.hit.override_channel.get())
        channelHit = own.hit.channel.load();
    // Runs last, so it also replaces the layer's own Y and hit channels.
    if (common && own.override_commonChannel.get())
    {
        channelY = channelX;
        channelHit = channelX;
    }

    if (changedX)
        messages.append(sampleOffset, controlChangeStatus(channelX), controller(own.x, main.x), x);
    if (changedY)
        messages.append(sampleOffset, controlChangeStatus(channelY), controller(own.y, main.y), y);
    if (changedHit)
        messages.append(sampleOffset, controlChangeStatus(channelHit), controller(own.hit, main.hit), hit);
}

} // namespace orvalund
