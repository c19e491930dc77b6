/*
 * Drives a recorder that samples a float into a list and a player that writes the list back to the
 * same float. The tests advance time by calling processTick in blocks of one step, change a switch
 * or setting between blocks, and then compare the float, the stored list, the positions and the
 * action counts. Switches are usually changed through set(), which performs the value's action and
 * so makes recorder and player react; writing the inner atomic with store() skips that. The typed
 * suite runs the recording tests on both recorder types, while the Player fixture stacks data,
 * recorder and player, which must be built in that order.
 */
#include "framework/core/AutomationRecorder.h"
#include "tests/support/ActionCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

using namespace Vantaform;

using OvfTest::ActionCounter;

namespace
{
// The number of processTick calls that make up one step. It has to equal the divider inside the
// recorders and the player, because every expected list here has one entry per step.
constexpr std::uint64_t ticksPerStep = 735;

template <typename T>
void steps(T& t, std::uint64_t n)
{
    for (std::uint64_t i = 0; i < n * ticksPerStep; ++i)
        t.processTick();
}

// Sample i holds the value i, so a played value directly reveals the index that was read.
std::vector<float> ramp(int n)
{
    std::vector<float> v;
    for (int i = 0; i < n; ++i)
        v.push_back(static_cast<float>(i));
    return v;
}

// Runs n player steps and returns the value after each.
std::vector<float> play(ExtendedAutomationPlayer& p, AtomicFloatValue& value, int n)
{
    std::vector<float> out;
    for (int i = 0; i < n; ++i)
    {
        steps(p, 1);
        out.push_back(value.value.load());
    }
    return out;
}

// The header has no end condition: the loop stops after pushing `to`, so both ends are included
// and range(5, 5) yields one value. range(99, 51) counts down and yields 49 values.
std::vector<float> range(int from, int to) // inclusive, either direction
{
    std::vector<float> v;
    for (int i = from;; i += from <= to ? 1 : -1)
    {
        v.push_back(static_cast<float>(i));
        if (i == to)
            break;
    }
    return v;
}

std::vector<float> concat(std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> v;
    for (const auto& p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}
} // namespace

// The recording half behaves the same in both recorder types.
template <typename T>
std::unique_ptr<T> makeRecorder(AtomicBoolValue& rec, AtomicBoolValue& playSwitch, AtomicFloatValue& v,
                                FloatVectorValue& d)
{
    // Only AutomationRecorder can play by itself and so takes the play switch. The branch must be
    // `if constexpr`, since the constructor call for the other type would not compile.
    if constexpr (std::is_same_v<T, AutomationRecorder>)
        return std::make_unique<T>(rec, playSwitch, v, d);
    else
        return std::make_unique<T>(rec, v, d);
}

// The recorder is declared last because it refers to the values above it: they are built before it
// and destroyed after it. The two initial samples stand for a recording that existed beforehand.
template <typename T>
class Recording : public testing::Test
{
protected:
    AtomicBoolValue record { false };
    AtomicBoolValue playSwitch { false };
    AtomicFloatValue value { 0.0f };
    FloatVectorValue data { std::vector<float> { 5.0f, 6.0f } };
    std::unique_ptr<T> recorder = makeRecorder<T>(record, playSwitch, value, data);
};

using RecorderTypes = testing::Types<AutomationRecorder, AutomationRecorderOnly>;
TYPED_TEST_SUITE(Recording, RecorderTypes);

// Each stored sample is the mean of the current value and the sample stored before it. After three
// samples of 0.8 the value drops to 0.2, giving (0.8 + 0.2) / 2 = 0.5, then (0.5 + 0.2) / 2 =
// 0.35, then 0.275.
TYPED_TEST(Recording, SmoothsEachStepWithThePreviousValue)
{
    auto& r = *this->recorder;
    EXPECT_EQ(r.length.load(), 2u) << "an existing recording is playable at once";

    this->value.set(0.8f);
    this->record.set(true);
    EXPECT_TRUE(this->data.copy().empty()) << "switching on starts a fresh recording";
    EXPECT_EQ(r.length.load(), 0u);
    steps(r, 3);
    this->value.set(0.2f);
    // These 734 ticks are one short of a step, so the list stays at six samples.
    steps(r, 3);
    // Only every 735th tick is a step.
    for (std::uint64_t i = 0; i < ticksPerStep - 1; ++i)
        r.processTick();
    EXPECT_EQ(this->data.copy().size(), 6u);
    this->record.set(false);

    const auto d = this->data.copy();
    ASSERT_EQ(d.size(), 6u);
    EXPECT_FLOAT_EQ(d[0], 0.8f);
    EXPECT_FLOAT_EQ(d[1], 0.8f);
    EXPECT_FLOAT_EQ(d[2], 0.8f);
    EXPECT_FLOAT_EQ(d[3], 0.5f);
    EXPECT_FLOAT_EQ(d[4], 0.35f);
    EXPECT_FLOAT_EQ(d[5], 0.275f);
    EXPECT_EQ(r.length.load(), 6u);

    // Switched off, a step records nothing.
    steps(r, 2);
    EXPECT_EQ(this->data.copy().size(), 6u);
}

// The counter sees one perform from set(true). The step that stores sample 44100 also switches
// recording off and performs the action a second time, so listeners learn of the stop just as they
// would from a user's switch.
TYPED_TEST(Recording, StopsByItselfAtCapacity)
{
    auto& r = *this->recorder;
    ActionCounter recordPerforms(this->record.action);
    this->value.set(0.25f);
    this->record.set(true);
    EXPECT_GE(this->data.value.capacity(), 44100u) << "room for a full recording is reserved at the start";

    steps(r, 44099);
    EXPECT_TRUE(this->record.value.load());
    EXPECT_EQ(recordPerforms.count, 1);
    steps(r, 1);
    EXPECT_FALSE(this->record.value.load());
    EXPECT_EQ(recordPerforms.count, 2) << "the full recording performs the switch's action once";
    EXPECT_EQ(this->data.copy().size(), 44100u);
    EXPECT_EQ(r.length.load(), 44100u);

    steps(r, 5);
    EXPECT_EQ(this->data.copy().size(), 44100u);
    EXPECT_EQ(recordPerforms.count, 2);
}

// The fixture's recorder is dropped first so that only the new one is attached. store() performs
// no action, so the new recorder can learn that the switch is on only by reading it in its
// constructor.
TYPED_TEST(Recording, SwitchAlreadyOnStartsAFreshRecordingAtConstruction)
{
    this->recorder.reset();
    this->record.value.store(true);
    auto r = makeRecorder<TypeParam>(this->record, this->playSwitch, this->value, this->data);
    EXPECT_TRUE(this->data.copy().empty());
    EXPECT_EQ(r->length.load(), 0u);
}

// The value starts at -1, which is not in the recording, so an unwanted write would show.
TEST(AutomationRecorder, LoopsTheRecordingWhilePlaying)
{
    AtomicBoolValue record(false), playSwitch(false);
    AtomicFloatValue value(-1.0f);
    FloatVectorValue data(std::vector<float> { 1.0f, 2.0f, 3.0f });
    AutomationRecorder r(record, playSwitch, value, data);
    ActionCounter valuePerforms(value.action);

    steps(r, 2);
    EXPECT_EQ(value.value.load(), -1.0f) << "neither switch on: nothing happens";

    playSwitch.set(true);
    std::vector<float> played;
    for (int i = 0; i < 7; ++i)
    {
        steps(r, 1);
        played.push_back(value.value.load());
    }
    EXPECT_EQ(played, (std::vector<float> { 1, 2, 3, 1, 2, 3, 1 }));
    EXPECT_EQ(valuePerforms.count, 7);

    // Recording has priority over playing.
    record.set(true);
    // The value was 1 from the last played sample. The stored list is 9, 9 and not 5, 9, so the
    // first sample of a recording is not averaged with what was there when the switch went on.
    value.value.store(9.0f);
    steps(r, 2);
    record.set(false);
    EXPECT_EQ(data.copy(), (std::vector<float> { 9.0f, 9.0f }));
    EXPECT_EQ(r.playPosition.load(), 0u);
    steps(r, 1);
    EXPECT_EQ(value.value.load(), 9.0f);

    // An emptied recording plays nothing.
    data.set({});
    // The steps above have performed the action too, so the count is cleared to measure only the
    // empty recording.
    valuePerforms.count = 0;
    value.value.store(4.0f);
    steps(r, 3);
    EXPECT_EQ(value.value.load(), 4.0f);
    EXPECT_EQ(valuePerforms.count, 0);
}

// A player over a recording of n steps whose sample i is i.
class Player : public testing::Test
{
protected:
    // The data is filled before the recorder is built, because the recorder takes its length from
    // an existing recording at construction. Play is switched on last, when both objects are there
    // to react.
    void build(int n)
    {
        data.set(ramp(n));
        recorder = std::make_unique<AutomationRecorderOnly>(record, value, data);
        player = std::make_unique<ExtendedAutomationPlayer>(*recorder, settings);
        settings.play.set(true);
    }

    AtomicBoolValue record { false };
    AtomicFloatValue value { 0.0f };
    FloatVectorValue data;
    AutomationChannelSettings settings;
    // The player refers to the recorder, so it is declared after it and destroyed before it.
    std::unique_ptr<AutomationRecorderOnly> recorder;
    std::unique_ptr<ExtendedAutomationPlayer> player;
};

// Start and end are fractions of the recording's length: 0.25 and 0.75 of 100 samples give
// positions 25 and 75. The end is exclusive, so a cycle is the 50 samples 25 to 74, and 120 steps
// make two cycles plus 20 samples.
TEST_F(Player, PlaysWithinTheWindowAndWraps)
{
    build(100);
    settings.start.set(0.25f);
    settings.end.set(0.75f);
    settings.trigger.set(true);
    EXPECT_EQ(player->position.load(), 25.0f);

    const auto cycle = range(25, 74);
    EXPECT_EQ(play(*player, value, 120), concat({ cycle, cycle, range(25, 44) }));
}

// The step that plays 74, the last sample in the window, also switches play off and performs its
// action once. Later steps neither write the value nor perform its action, so 74 stays.
TEST_F(Player, LoopOffStopsPlayAtTheWindowsEnd)
{
    build(100);
    settings.start.set(0.25f);
    settings.end.set(0.75f);
    settings.loop.set(false);
    settings.trigger.set(true);
    ActionCounter playPerforms(settings.play.action);

    EXPECT_EQ(play(*player, value, 50), range(25, 74));
    EXPECT_FALSE(settings.play.value.load());
    EXPECT_EQ(playPerforms.count, 1);

    ActionCounter valuePerforms(value.action);
    play(*player, value, 3);
    EXPECT_EQ(value.value.load(), 74.0f);
    EXPECT_EQ(valuePerforms.count, 0);
}

// With the end left at its default the window is 50 to 100. The lower bound is exclusive in this
// direction: reaching 50 jumps back to 100, so 51 is the lowest sample played. A cycle is 99 once
// for position 100 and then 99 to 51, 50 steps in all, and 110 steps end ten into the third.
TEST_F(Player, ReverseLoopJumpsToTheEnd)
{
    build(100);
    settings.start.set(0.5f);
    settings.reverse.set(true);
    EXPECT_EQ(player->direction.load(), -1.0f);
    settings.trigger.set(true);
    EXPECT_EQ(player->position.load(), 100.0f);

    // Position 100 lies past the list: the last sample is played, at the start and after
    // every jump back to the window's end.
    const auto cycle = concat({ { 99.0f }, range(99, 51) });
    EXPECT_EQ(play(*player, value, 110), concat({ cycle, cycle, { 99.0f }, range(99, 91) }));
}

// The window is 2 to 8. A turn repeats the sample just played, 7 at the top and 3 at the bottom,
// so sample 2 is heard only right after the trigger. The direction flips in the step that reaches
// the bound, which is why it is already -1 after the final 7.
TEST_F(Player, PingPongTurnsAtBothEnds)
{
    build(10);
    settings.start.set(0.2f);
    settings.end.set(0.8f);
    settings.ping.set(true);
    settings.trigger.set(true);

    EXPECT_EQ(play(*player, value, 8), (std::vector<float> { 2, 3, 4, 5, 6, 7, 7, 6 }));
    EXPECT_EQ(player->direction.load(), -1.0f);
    // Reverse does not steer while ping-pong is on.
    settings.reverse.set(true);
    settings.reverse.set(false);
    EXPECT_EQ(player->direction.load(), -1.0f);
    EXPECT_EQ(play(*player, value, 8), (std::vector<float> { 5, 4, 3, 3, 4, 5, 6, 7 }));

    // The turn at the window's end has just happened.
    EXPECT_EQ(player->direction.load(), -1.0f);
    // Ping-pong off: reverse steers again.
    settings.ping.set(false);
    // Reverse is false by now, so switching ping-pong off restores the forward direction at once,
    // without a trigger or a step.
    EXPECT_EQ(player->direction.load(), 1.0f);
}

// Moving the start alone is not what restarts play here; the trigger is. Half of 200 samples puts
// the position at 100, and it is set immediately, before the next step runs.
TEST_F(Player, TriggerRestartsAtTheWindowsStart)
{
    build(200);
    play(*player, value, 30);
    EXPECT_EQ(value.value.load(), 29.0f);

    settings.start.set(0.5f);
    settings.trigger.set(true);
    EXPECT_EQ(player->position.load(), 100.0f);
    EXPECT_EQ(play(*player, value, 2), (std::vector<float> { 100, 101 }));

    // The trigger's value is not read: setting it false restarts as well.
    settings.trigger.set(false);
    EXPECT_EQ(player->position.load(), 100.0f);
}

TEST_F(Player, MixWeightsThePlayedSample)
{
    struct Case
    {
        float mix;
        std::vector<float> expected; // value after each step, starting from 1 over samples of 2
    };
    // Below the threshold a step adds mix × sample to the current value, so with 0.5 it grows 1,
    // 2, 3, 4. Above it the value is replaced by mix × sample, so 0.995 gives 1.99 every time
    // instead of 1 + 1.99 and rising.
    const std::vector<Case> cases = {
        { 0.5f, { 2.0f, 3.0f, 4.0f } }, // adds half the sample each step
        { 0.0f, { 1.0f, 1.0f, 1.0f } }, // adds nothing
        { 1.0f, { 2.0f, 2.0f, 2.0f } }, // overwrites
        { 0.995f, { 1.99f, 1.99f, 1.99f } },
        // Compared as a double: 0.99f widened lies just above 0.99, so it overwrites too.
        { 0.99f, { 1.98f, 1.98f, 1.98f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mix);
        // The player holds a reference to the recorder, so it must go before the recorder is
        // replaced below.
        player.reset();
        data.set(std::vector<float>(10, 2.0f));
        recorder = std::make_unique<AutomationRecorderOnly>(record, value, data);
        player = std::make_unique<ExtendedAutomationPlayer>(*recorder, settings);
        settings.play.set(true);
        settings.mix.set(c.mix);
        value.value.store(1.0f);
        const auto got = play(*player, value, 3);
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_FLOAT_EQ(got[i], c.expected[i]) << "step " << i;
    }
}

// Two objects react to the record switch. While it is on the player holds its position at 40; when
// it goes off the player returns to the start, and the recorder's length becomes the 10 new
// samples instead of the old 100.
TEST_F(Player, IdleWhileRecordingAndRestartsAfterIt)
{
    build(100);
    play(*player, value, 40);
    EXPECT_EQ(player->position.load(), 40.0f);

    record.set(true);
    value.value.store(0.5f);
    steps(*recorder, 10);
    steps(*player, 10);
    EXPECT_EQ(player->position.load(), 40.0f) << "a recording recorder is not played";
    EXPECT_EQ(value.value.load(), 0.5f);

    record.set(false);
    EXPECT_EQ(player->position.load(), 0.0f);
    EXPECT_EQ(recorder->length.load(), 10u);
    EXPECT_EQ(play(*player, value, 3), (std::vector<float> { 0.5f, 0.5f, 0.5f }));
}

// An empty recording leaves no valid index, so a step must neither write nor perform. Play stays
// on, so nothing has to switch it back on once samples exist.
TEST_F(Player, EmptyRecordingPlaysNothing)
{
    build(0);
    value.value.store(3.0f);
    ActionCounter valuePerforms(value.action);
    play(*player, value, 5);
    EXPECT_EQ(value.value.load(), 3.0f);
    EXPECT_EQ(valuePerforms.count, 0);
    EXPECT_TRUE(settings.play.value.load());
}

// The bound has to be applied before the position becomes an integer, as converting NaN or 1e30 to
// an integer type is undefined in C++.
TEST_F(Player, OutsidePositionsAreBoundedIndices)
{
    build(10);
    // A negative or far-off position plays the first or the last sample, never outside.
    for (float pos : { -5.0f, -1e30f, 1e30f, 10.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        SCOPED_TRACE(pos);
        player->position.store(pos);
        steps(*player, 1);
        const float v = value.value.load();
        EXPECT_TRUE(v == 0.0f || v == 9.0f) << v;
        // NaN compares false with everything, so it falls in the zero branch here and is expected
        // to play the first sample.
        EXPECT_EQ(v, (pos > 0.0f) ? 9.0f : 0.0f);
    }

    // The index is bounded by the recording's size at the time of the step.
    data.set({ 4.0f });
    player->position.store(7.0f);
    steps(*player, 1);
    EXPECT_EQ(value.value.load(), 4.0f);
}

// The processing thread plays while another thread rewrites the recording and the settings.
TEST_F(Player, ConcurrentWritersNeverBreakPlayback)
{
    build(50);
    data.set(std::vector<float>(50, 1.0f));
    std::atomic<bool> wrong { false };
    std::atomic<bool> stop { false };
    std::thread engine([&] {
        while (!stop.load())
        {
            steps(*player, 1);
            const float v = value.value.load();
            if (v != 0.0f && v != 1.0f)
                wrong = true;
        }
    });
    for (int i = 0; i < 300; ++i)
    {
        // Sizes cycle from 0 to 60, so the list is emptied, shrunk and grown under the running
        // player. The window varies as well, and at i = 11 both start and end are about 0.4,
        // leaving it practically empty.
        data.set(std::vector<float>(static_cast<std::size_t>(i % 7) * 10, 1.0f));
        settings.start.set(static_cast<float>(i % 3) * 0.2f);
        settings.end.set(1.0f - static_cast<float>(i % 4) * 0.2f);
        settings.reverse.set(i % 2 == 0);
        settings.ping.set(i % 5 == 0);
        settings.trigger.set(true);
        settings.play.set(true);
        if (i % 50 == 0)
        {
            // Switching on clears the list. No thread ticks the recorder, so nothing is stored
            // before it is switched off again and the player meets an empty recording.
            record.set(true);
            record.set(false);
        }
    }
    // The engine loop ends only on this flag, so it must be set before join(), and no fatal
    // assertion may return earlier while the thread is still joinable.
    stop = true;
    engine.join();
    EXPECT_FALSE(wrong.load());
}
