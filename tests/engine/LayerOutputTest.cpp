// From a layer's outputs to the bytes of its Control Change messages: scaling, channel and
// controller choice, clamping into valid messages, and sending only what changed.

#include "tests/engine/EngineFixture.h"

#include "app/model/DataModelJSON.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

using namespace EngineTest;

namespace
{
// Ordered comparisons with NaN are false, so a clamp made only of less-than tests lets it through,
// and converting it to an integer is undefined in C++. The infinities would be caught by such a
// clamp; NaN needs its own decision.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
} // namespace

// Each row pins the same three steps: the bounds are limited to 127, the value is limited to 0..1,
// and min + value * (max - min) is cut down to a whole number. So 0.5 in 0..127 is 63.5 and gives
// 63, 0.5 in 100..20 is 100 - 40 = 60, and 0.999 in 10..20 is 19.99 and gives 19. NaN gives the
// smaller of the two bounds, whichever field holds it, while the infinities go to the max and min
// ends.
TEST(LayerOutputScaling, ValuesLandInsideTheLayersRange)
{
    struct Case
    {
        float value;
        // Plain ints print as numbers in the trace, where a std::uint8_t would print as a
        // character. Values must stay within 0..255, because the call below casts them.
        int min, max;
        int expected;
    };
    // The row 0.5 in 0..255 shows that the bounds are limited before scaling: 0.5 * 127 gives 63,
    // while scaling first would give 127.5 and end at 127.
    const Case cases[] = {
        { 0.0f, 0, 127, 0 },
        { 0.5f, 0, 127, 63 },
        { 1.0f, 0, 127, 127 },
        { 1.2f, 0, 127, 127 },
        { -0.3f, 0, 127, 0 },
        { 0.0f, 100, 20, 100 },
        { 1.0f, 100, 20, 20 },
        { 0.5f, 100, 20, 60 },
        { 2.0f, 100, 20, 20 },
        { -1.0f, 100, 20, 100 },
        { 0.3f, 64, 64, 64 },
        { 0.999f, 10, 20, 19 },
        // Bounds above 127 count as 127.
        { 1.0f, 0, 255, 127 },
        { 0.5f, 0, 255, 63 },
        { 0.0f, 200, 255, 127 },
        { 0.0f, 255, 0, 127 },
        // Nothing that is not a number reaches an integer conversion.
        { notANumber, 0, 127, 0 },
        { notANumber, 100, 20, 20 },
        { inf, 0, 127, 127 },
        { -inf, 0, 127, 0 },
        { inf, 100, 20, 20 },
        { -inf, 100, 20, 100 },
        { inf, 50, 50, 50 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "value " << c.value << " min " << c.min << " max " << c.max);
        EXPECT_EQ(scaleToControlValue(c.value, std::uint8_t(c.min), std::uint8_t(c.max)), c.expected);
    }
}

// The status is 0xB0 plus the channel less one, with the channel first held to 1..16, so channel
// 10 gives 0xB0 + 9 = 0xB9. Without that limit channel 0 would give 0xAF and channel 17 would give
// 0xC0, which are other kinds of MIDI message.
TEST(LayerOutputScaling, StatusBytesStayControlChanges)
{
    const std::pair<int, int> cases[] = { { 1, 0xB0 }, { 10, 0xB9 }, { 16, 0xBF },
                                          { 0, 0xB0 }, { 17, 0xBF }, { 255, 0xBF } };
    for (const auto& [channel, status] : cases)
        EXPECT_EQ(controlChangeStatus(std::uint8_t(channel)), status) << "channel " << channel;
}

TEST(LayerOutput, AValueThatIsNotANumberIsSentAsTheLowEnd)
{
    auto layer = std::make_shared<Layer>();
    // A reversed range tells the two possible answers apart: the smaller bound is 20, but min is
    // 100. With the default range both would be 0 and the test could not see which one is sent.
    layer->x.min = 100;
    layer->x.max = 20;
    LayerMIDIOutput output(nullptr, layer);
    output.valueX.set(notANumber);
    // The argument is the sample offset and comes back in the message. This first call emits all
    // three outputs, since nothing has been sent before, hence the size of 3 although only X was
    // set.
    output._outputMIDIValues(7);
    // The assertion stops the test here on a wrong count, so that the indexing below stays in
    // bounds.
    ASSERT_EQ(output.messages.size(), 3u);
    EXPECT_EQ(output.messages[0].sampleOffset, 7u);
    EXPECT_EQ(output.messages[0].bytes, (std::vector<std::uint8_t> { 0xB0, 21, 20 }));
}

TEST(LayerOutput, ClearingKeepsTheRecordsForReuse)
{
    auto layer = std::make_shared<Layer>();
    LayerMIDIOutput output(nullptr, layer);
    output._outputMIDIValues(0);
    // Emptying the list must not forget the values last sent. If it did, the next call would emit
    // three messages again instead of only the changed Y.
    output.messages.clear();
    EXPECT_TRUE(output.messages.empty());
    output.valueY.set(1.0f);
    output._outputMIDIValues(5);
    ASSERT_EQ(output.messages.size(), 1u);
    // The first call left a record with offset 0 and X's bytes in this position. Offset 5 and
    // controller 22 show that a reused record is wholly overwritten.
    EXPECT_EQ(output.messages[0].sampleOffset, 5u);
    EXPECT_EQ(output.messages[0].bytes, (std::vector<std::uint8_t> { 0xB0, 22, 127 }));
}

// ---- through the processing loop ----

TEST(EngineOutput, FirstBlockOfADefaultProjectSendsAllThreeOutputsOnce)
{
    Engine e;
    e.start();
    // The zeros are sent although the outputs were never touched: "not sent yet" counts as a
    // change, even when the value is 0.
    EXPECT_EQ(e.block(), (std::vector<Msg> { { 0, 0xB0, 21, 0 }, { 0, 0xB0, 22, 0 }, { 0, 0xB0, 23, 0 } }));
    EXPECT_TRUE(e.block().empty());
    // Three blocks of 512 samples have now run, which is the 1536 that both counters below must
    // show, including the blocks that sent nothing.
    EXPECT_TRUE(e.block().empty());
    // Every processing object saw every sample.
    EXPECT_EQ(e.engine->layerPlayers.at(0)->sampleCounter, 3 * 512u);
    ASSERT_NE(e.engine->sceneRecorder, nullptr);
    EXPECT_EQ(e.engine->sceneRecorder->sampleCounter, 3 * 512u);
}

// The steps run in order on one engine, so each expected list depends on the row before it.
// Comparison is made on the scaled 7-bit value, not on the float: 0.501 * 127 is 63.6 and gives 63
// again, so nothing is sent. Reordering or inserting a row changes what the following rows must
// expect.
TEST(EngineOutput, TouchMovesSendOnlyTheOutputsWhoseValueChanged)
{
    struct Step
    {
        float x, y, hit;
        std::vector<Msg> expected;
    };
    const Step steps[] = {
        { 0.5f, 0.0f, 0.0f, { { 0, 0xB0, 21, 63 } } },
        { 0.5f, 1.0f, 1.0f, { { 0, 0xB0, 22, 127 }, { 0, 0xB0, 23, 127 } } },
        // Same 7-bit values: nothing.
        { 0.501f, 1.2f, 1.0f, {} },
        { 0.5f, 1.0f, 1.0f, {} },
        { 0.25f, 0.75f, 0.0f, { { 0, 0xB0, 21, 31 }, { 0, 0xB0, 22, 95 }, { 0, 0xB0, 23, 0 } } },
        // Out of range: clamped, and then not repeated.
        { 1.5f, -2.0f, 0.0f, { { 0, 0xB0, 21, 127 }, { 0, 0xB0, 22, 0 } } },
        { 3.0f, -2.0f, 0.0f, {} },
    };

    Engine e;
    e.start();
    // Takes away the three messages of the first block, so that the first step sees only its own
    // change.
    e.block();
    for (const auto& s : steps)
    {
        SCOPED_TRACE(testing::Message() << "touch " << s.x << ", " << s.y << ", " << s.hit);
        e.touch().touchX.set(s.x);
        e.touch().touchY.set(s.y);
        e.touch().touchHit.set(s.hit);
        EXPECT_EQ(e.block(), s.expected);
        auto layer = e.layer(0);
        // The layer's outputs keep the touch as it came, even 1.5 or -2.0. Limiting to the range
        // happens only on the way to the message.
        EXPECT_EQ(layer->outputX.get(), s.x);
        EXPECT_EQ(layer->outputY.get(), s.y);
        EXPECT_EQ(layer->outputHit.get(), s.hit);
    }
}

TEST(EngineOutput, RangesScaleEachOutputIncludingReversedOnes)
{
    struct Case
    {
        int minX, maxX, minY, maxY;
        float x, y;
        std::vector<Msg> expected;
    };
    // Y running from 127 down to 0 at 0.25 gives 127 - 31.75 = 95.25, sent as 95. The last row
    // pairs a range of one value, which ignores X, with a Y of 1.1 that stops at max, 30.
    const Case cases[] = {
        { 100, 20, 0, 127, 0.0f, 0.0f, { { 0, 0xB0, 21, 100 }, { 0, 0xB0, 22, 0 }, { 0, 0xB0, 23, 0 } } },
        { 100, 20, 0, 127, 1.0f, 0.5f, { { 0, 0xB0, 21, 20 }, { 0, 0xB0, 22, 63 }, { 0, 0xB0, 23, 0 } } },
        { 100, 20, 127, 0, 0.5f, 0.25f, { { 0, 0xB0, 21, 60 }, { 0, 0xB0, 22, 95 }, { 0, 0xB0, 23, 0 } } },
        { 40, 40, 10, 30, 0.9f, 1.1f, { { 0, 0xB0, 21, 40 }, { 0, 0xB0, 22, 30 }, { 0, 0xB0, 23, 0 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "x " << c.minX << ".." << c.maxX << " y " << c.minY << ".." << c.maxY);
        // A new engine for each row has sent nothing yet, so all three outputs appear even where a
        // value equals that of the row before.
        Engine e;
        auto layer = e.layer(0);
        layer->x.min = std::uint8_t(c.minX);
        layer->x.max = std::uint8_t(c.maxX);
        layer->y.min = std::uint8_t(c.minY);
        layer->y.max = std::uint8_t(c.maxY);
        e.touch().touchX.set(c.x);
        e.touch().touchY.set(c.y);
        e.start();
        EXPECT_EQ(e.block(), c.expected);
    }

    // A range whose ends are equal sends its value once and never again.
    Engine e;
    e.layer(0)->x.min = 40;
    e.layer(0)->x.max = 40;
    e.start();
    // X's message comes first in the block, ahead of Y and hit, so at(0) is the one to look at.
    EXPECT_EQ(e.block().at(0), (Msg { 0, 0xB0, 21, 40 }));
    for (float x : { 0.1f, 0.7f, 1.0f })
    {
        e.touch().touchX.set(x);
        EXPECT_TRUE(e.block().empty());
    }
}

// The second layer takes the main layer's settings except where it overrides them. With a common
// channel in force, its outputs use X's channel; without one, each uses the channel of the same
// output. An output's own channel override beats a common channel that is merely inherited, but
// not one the layer overrides itself. Controllers are chosen separately from channels. Each
// expected list holds the main layer's three messages, then the second layer's.
TEST(EngineOutput, ChannelsAndControllersFollowTheOverrideRules)
{
    struct Case
    {
        const char* name;
        bool mainCommon;
        std::function<void(Layer&)> second;
        std::vector<Msg> expected;
    };
    // Main layer: channels 1, 2, 3 and controllers 21, 22, 23. Second layer: its own channels
    // 5, 6, 7 and controllers 31, 32, 33, used only where it overrides.
    const Case cases[] = {
        { "both common",
          true,
          [](Layer&) {},
          { { 0, 0xB0, 21, 0 },
            { 0, 0xB0, 22, 0 },
            { 0, 0xB0, 23, 0 },
            { 0, 0xB0, 21, 0 },
            { 0, 0xB0, 22, 0 },
            { 0, 0xB0, 23, 0 } } },
        { "main separate, second common",
          false,
          [](Layer&) {},
          { { 0, 0xB0, 21, 0 },
            { 0, 0xB1, 22, 0 },
            { 0, 0xB2, 23, 0 },
            { 0, 0xB0, 21, 0 },
            { 0, 0xB0, 22, 0 },
            { 0, 0xB0, 23, 0 } } },
        { "both separate",
          false,
          [](Layer& l) { l.commonChannel.set(false); },
          { { 0, 0xB0, 21, 0 },
            { 0, 0xB1, 22, 0 },
            { 0, 0xB2, 23, 0 },
            { 0, 0xB0, 21, 0 },
            { 0, 0xB1, 22, 0 },
            { 0, 0xB2, 23, 0 } } },
        { "second overrides Y's channel",
          false,
          [](Layer& l) { l.y.override_channel.set(true); },
          { { 0, 0xB0, 21, 0 },
            { 0, 0xB1, 22, 0 },
            { 0, 0xB2, 23, 0 },
            { 0, 0xB0, 21, 0 },
            { 0, 0xB5, 22, 0 },
            { 0, 0xB0, 23, 0 } } },
        { "second overrides Y's channel and the common channel",
          false,
          [](Layer& l) {
              // Y's own channel 6 would give 0xB5, as in the row before. Once the common channel
              // is overridden too, Y follows X again, and X is still inherited from the main layer
              // as channel 1, so 0xB0.
              l.y.override_channel.set(true);
              l.override_commonChannel.set(true);
          },
          { { 0, 0xB0, 21, 0 },
            { 0, 0xB1, 22, 0 },
            { 0, 0xB2, 23, 0 },
            { 0, 0xB0, 21, 0 },
            { 0, 0xB0, 22, 0 },
            { 0, 0xB0, 23, 0 } } },
        { "second overrides X's channel",
          false,
          [](Layer& l) { l.x.override_channel.set(true); },
          { { 0, 0xB0, 21, 0 },
            { 0, 0xB1, 22, 0 },
            { 0, 0xB2, 23, 0 },
            { 0, 0xB4, 21, 0 },
            { 0, 0xB0, 22, 0 },
            { 0, 0xB0, 23, 0 } } },
        { "second overrides X's channel and the common channel",
          false,
          [](Layer& l) {
              // Here the common channel is the second layer's own X channel, 5, so all three of
              // its outputs move to 0xB4. Without the second flag only X would move.
              l.x.override_channel.set(true);
              l.override_commonChannel.set(true);
          },
          { { 0, 0xB0, 21, 0 },
            { 0, 0xB1, 22, 0 },
            { 0, 0xB2, 23, 0 },
            { 0, 0xB4, 21, 0 },
            { 0, 0xB4, 22, 0 },
            { 0, 0xB4, 23, 0 } } },
        { "common override without common channel changes nothing",
          false,
          [](Layer& l) {
              l.commonChannel.set(false);
              // The flag has no effect while commonChannel is off: X and Y still take the main
              // layer's separate channels, and only hit uses its own channel 7, giving 0xB6.
              l.override_commonChannel.set(true);
              l.hit.override_channel.set(true);
          },
          { { 0, 0xB0, 21, 0 },
            { 0, 0xB1, 22, 0 },
            { 0, 0xB2, 23, 0 },
            { 0, 0xB0, 21, 0 },
            { 0, 0xB1, 22, 0 },
            { 0, 0xB6, 23, 0 } } },
        { "second overrides its controllers",
          true,
          [](Layer& l) {
              l.x.override_cc.set(true);
              l.y.override_cc.set(true);
              l.hit.override_cc.set(true);
          },
          { { 0, 0xB0, 21, 0 },
            { 0, 0xB0, 22, 0 },
            { 0, 0xB0, 23, 0 },
            { 0, 0xB0, 31, 0 },
            { 0, 0xB0, 32, 0 },
            { 0, 0xB0, 33, 0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Engine e;
        e.setLayers(2, 1);
        auto main = e.layer(0);
        auto second = e.layer(1);
        // No two outputs share a number across the layers, so the status and controller bytes show
        // which setting was used.
        main->x.channel = 1;
        main->y.channel = 2;
        main->hit.channel = 3;
        main->commonChannel.set(c.mainCommon);
        second->x.channel = 5;
        second->y.channel = 6;
        second->hit.channel = 7;
        second->x.cc = 31;
        second->y.cc = 32;
        second->hit.cc = 33;
        c.second(*second);
        e.start();
        EXPECT_EQ(e.block(), c.expected);
    }
}

TEST(EngineOutput, ChannelOrControllerChangesWaitForTheValueToChange)
{
    Engine e;
    e.start();
    e.block();
    auto layer = e.layer(0);
    layer->x.channel = 10;
    layer->x.cc = 74;
    // The comparison looks only at the scaled value, so a new channel or controller alone sends
    // nothing. The next value that differs goes out with the new settings: channel 10 gives 0xB9.
    EXPECT_TRUE(e.block().empty());
    e.touch().touchX.set(1.0f);
    EXPECT_EQ(e.block(), (std::vector<Msg> { { 0, 0xB9, 74, 127 } }));
}

TEST(EngineOutput, StoredValuesOutsideMIDIAreClampedOnlyInTheMessage)
{
    struct Case
    {
        const char* name;
        std::function<void(Layer&)> setup;
        float x;
        Msg expectedX;
    };
    const Case cases[] = {
        { "channel 0", [](Layer& l) { l.x.channel = 0; }, 0.0f, { 0, 0xB0, 21, 0 } },
        { "channel 17", [](Layer& l) { l.x.channel = 17; }, 0.0f, { 0, 0xBF, 21, 0 } },
        { "channel 255", [](Layer& l) { l.x.channel = 255; }, 0.0f, { 0, 0xBF, 21, 0 } },
        { "controller 200", [](Layer& l) { l.x.cc = 200; }, 0.0f, { 0, 0xB0, 127, 0 } },
        { "min 200 max 255",
          [](Layer& l) {
              l.x.min = 200;
              l.x.max = 255;
          },
          0.0f,
          { 0, 0xB0, 21, 127 } },
        { "max 255", [](Layer& l) { l.x.max = 255; }, 0.5f, { 0, 0xB0, 21, 63 } },
        { "min 255 max 0",
          [](Layer& l) {
              // The bounds act as 127 down to 0, so 0.5 gives 127 - 63.5, sent as 63. Scaling from
              // 255 would give 127 instead.
              l.x.min = 255;
              l.x.max = 0;
          },
          0.5f,
          { 0, 0xB0, 21, 63 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Engine e;
        auto layer = e.layer(0);
        c.setup(*layer);
        // Copied before the engine runs and compared after the block, to show that sending does
        // not write the limited numbers back into the layer.
        const auto stored = std::vector<int> { layer->x.channel, layer->x.cc, layer->x.min, layer->x.max };
        e.touch().touchX.set(c.x);
        e.start();
        const auto msgs = e.block();
        ASSERT_EQ(msgs.size(), 3u);
        EXPECT_EQ(msgs[0], c.expectedX);
        for (const auto& m : msgs)
        {
            EXPECT_GE(m.status, 0xB0);
            EXPECT_LE(m.status, 0xBF);
            // A MIDI data byte must stay below 128, since its top bit marks a status byte. The
            // loop checks all three messages, not only X's.
            EXPECT_LE(m.cc, 127);
            EXPECT_LE(m.value, 127);
        }
        EXPECT_EQ((std::vector<int> { layer->x.channel, layer->x.cc, layer->x.min, layer->x.max }), stored);
    }

    // The project text keeps what was stored.
    Engine e;
    e.layer(0)->x.cc = 200;
    e.start();
    e.block();
    const auto text = projectToText(e.model());
    // The search matches the text exactly, including the space after the colon, so a change in the
    // writer's spacing fails here without any loss of data.
    EXPECT_NE(text.find("\"cc\": 200"), std::string::npos);
    DataModel reread;
    readProjectText(text, reread);
    EXPECT_EQ(reread.main.session.group.layers.copy().at(0)->x.cc.load(), 200);
}

// A touch that is not finite is dropped before the outputs, so the last good value stands: outputX
// keeps 0.5. The rule that turns NaN into the low end is not reached on this path.
TEST(EngineOutput, ATouchThatIsNotFiniteLeavesTheOutputsAsTheyWere)
{
    Engine e;
    e.touch().touchX.set(0.5f);
    e.start();
    e.block();
    for (float bad : { notANumber, inf, -inf })
    {
        e.touch().touchX.set(bad);
        e.touch().touchHit.set(bad);
        EXPECT_TRUE(e.block().empty());
        EXPECT_EQ(e.layer(0)->outputX.get(), 0.5f);
        EXPECT_EQ(e.layer(0)->outputHit.get(), 0.0f);
    }
    e.touch().touchX.set(1.0f);
    e.touch().touchHit.set(0.0f);
    // Only X is sent: hit went through bad values and back to 0, which equals what was last sent.
    EXPECT_EQ(e.block(), (std::vector<Msg> { { 0, 0xB0, 21, 127 } }));
}
