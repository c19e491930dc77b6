// Fade steps taken many at once must give exactly what the same steps one by one give: the
// progress to the last bit, the states, the active lists and what is printed. And the engine
// must step every layer once per frame of every player, however the players and the project's
// layers relate.

#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>

using namespace EngineTest;

namespace
{
FadeAdvance stepByStep(float progress, float increment, std::uint64_t steps)
{
    for (std::uint64_t done = 1; done <= steps; ++done)
    {
        progress = progress + increment;
        if (progress > 1.0f)
            return { progress, done };
    }
    return { progress, steps };
}

void expectSameAdvance(float progress, float increment, std::uint64_t steps)
{
    const auto expected = stepByStep(progress, increment, steps);
    const auto actual = advanceFadeProgress(progress, increment, steps);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(actual.progress), std::bit_cast<std::uint32_t>(expected.progress))
        << "from " << progress << " by " << increment << " for " << steps << ": " << actual.progress << " instead of "
        << expected.progress;
    ASSERT_EQ(actual.steps, expected.steps) << "from " << progress << " by " << increment;
}
} // namespace

TEST(FadeProgress, ManyStepsAtOnceEndWhereTheStepsOneByOneEnd)
{
    // The increments the engine uses: two frames' seconds over the fade time.
    for (const float frequency : { 200.0f, 60.0f, 120.0f, 1000.0f, 44100.0f, 1e9f })
        for (const float time : { 0.001f, 0.3f, 1.0f, 2.5f, 7.0f, 60.0f })
        {
            const float frameSeconds = 1.0f / frequency;
            const float increment = (frameSeconds + frameSeconds) / time;
            for (const float start : { 0.0f, 0.25f, 0.5f, 0.999f, 1.0f, 0.1f })
                for (const std::uint64_t steps : { 1u, 2u, 3u, 97u, 4096u, 100000u })
                    expectSameAdvance(start, increment, steps);
        }
}

TEST(FadeProgress, EdgeValuesFollowTheSteps)
{
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float smallest = std::numeric_limits<float>::min();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float progress, increment;
    };
    const Case cases[] = {
        // Increments ending in exactly half a unit of the progress's range: round-to-even.
        { 0.5f, std::ldexp(3.0f, -25) },
        { 0.5f + std::ldexp(1.0f, -24), std::ldexp(3.0f, -25) },
        { 0.25f + std::ldexp(1.0f, -25), std::ldexp(5.0f, -27) },
        { 0.0f, std::ldexp(1.0f, -20) + std::ldexp(1.0f, -44) },
        // Too small to move the progress, or moving it only until the range doubles.
        { 0.5f, std::ldexp(1.0f, -26) },
        { 0.5f, std::ldexp(1.0f, -25) },
        { 0.75f, std::ldexp(1.0f, -25) },
        { 1.0f, std::ldexp(1.0f, -25) },
        { 0.0f, tiny },
        { smallest, smallest },
        { tiny, std::ldexp(1.0f, -130) },
        // Not on the engine's way, but still step by step.
        { -0.5f, 0.01f },
        { 0.3f, -0.01f },
        { nan, 0.01f },
        { 0.3f, nan },
        { 0.3f, inf },
        { 2.0f, 0.01f },
        { 0.3f, 0.0f },
    };
    for (const auto& c : cases)
        for (const std::uint64_t steps : { 1u, 2u, 5000u, 3000000u })
        {
            SCOPED_TRACE(testing::Message() << c.progress << " + " << c.increment << " x " << steps);
            expectSameAdvance(c.progress, c.increment, steps);
        }
}

TEST(FadeProgress, RandomProgressAndIncrements)
{
    std::mt19937 rng(20240515);
    std::uniform_real_distribution<float> start(0.0f, 1.0f);
    std::uniform_real_distribution<float> exponent(-30.0f, -1.0f);
    std::uniform_int_distribution<std::uint32_t> mantissa(0, (1u << 23) - 1);
    std::uniform_int_distribution<std::uint64_t> steps(1, 6000);
    for (int i = 0; i < 3000; ++i)
    {
        // Any bits of the increment, so that every rounding case turns up.
        const float scale = std::ldexp(1.0f, int(exponent(rng)));
        const float increment = scale * (1.0f + float(mantissa(rng)) * std::ldexp(1.0f, -23));
        const float progress = i % 3 == 0 ? 0.0f : start(rng);
        expectSameAdvance(progress, increment, steps(rng));
    }
}

namespace
{
using S = TransitionState;

struct FadeCase
{
    const char* name;
    std::vector<S> states;
    std::vector<float> progress;
    std::vector<float> times;
    bool override = false;
    float overrideTime = 0.0f;
    bool nullEntry = false;
};

// A layer with the case's scenes all in its active list, in a project of its own.
struct FadeLayer
{
    explicit FadeLayer(const FadeCase& c) : data(false)
    {
        auto& session = data.dataModel.main.session;
        session.overrideTransportTransition.set(c.override);
        session.overrideTransportTransitionTime.set(c.overrideTime);
        layer = std::make_shared<Layer>();
        layer->scenes.value.clear();
        for (std::size_t i = 0; i < c.states.size(); ++i)
        {
            auto scene = std::make_shared<Scene>();
            scene->transitionState.value = static_cast<std::uint64_t>(c.states[i]);
            scene->transitionProgress.value = c.progress[i];
            scene->transitionTime.value = c.times[i];
            layer->scenes.value.push_back(scene);
            layer->activeScenes.value.push_back(scene);
        }
        if (c.nullEntry)
            layer->activeScenes.value.insert(layer->activeScenes.value.begin() + 1, nullptr);
    }

    std::string describe()
    {
        std::ostringstream text;
        const auto scenes = layer->scenes.copy();
        for (const auto& scene : scenes)
            text << scene->transitionState.get() << ':' << std::bit_cast<std::uint32_t>(scene->transitionProgress.get())
                 << ' ';
        text << "| active";
        for (const auto& scene : layer->activeScenes.copy())
            text << ' ' << (std::find(scenes.begin(), scenes.end(), scene) - scenes.begin());
        return text.str();
    }

    ControllerData data;
    std::shared_ptr<Layer> layer;
};
} // namespace

TEST(FadeProgress, FramesTakenTogetherEndAsTheFramesOneByOne)
{
    // Fades that end at different frames (the one fading in first, which changes the fade time
    // of the one still fading out), no fade time, an override, and a null entry.
    const FadeCase cases[] = {
        { "in and out together", { S::fadeOut, S::fadeIn }, { 0.0f, 0.0f }, { 8.0f, 1.0f } },
        { "in ends first, then out takes the first scene's time",
          { S::fadeOut, S::fadeIn, S::on },
          { 0.1f, 0.7f, 0.0f },
          { 3.0f, 0.5f, 2.0f } },
        { "two fading in: the last one's time",
          { S::fadeIn, S::fadeOut, S::fadeIn },
          { 0.2f, 0.5f, 0.0f },
          { 1.0f, 4.0f, 0.25f } },
        { "no fade time", { S::fadeOut, S::fadeIn }, { 0.3f, 0.3f }, { 0.0f, 0.0f } },
        { "override", { S::fadeOut, S::fadeIn }, { 0.0f, 0.0f }, { 1.0f, 1.0f }, true, 6.5f },
        { "override beyond a minute", { S::fadeOut, S::fadeIn }, { 0.0f, 0.0f }, { 1.0f, 1.0f }, true, 500.0f },
        { "off scenes and a null entry",
          { S::off, S::fadeIn, S::fadeOut, S::initialized },
          { 0.0f, 0.5f, 0.9f, 0.0f },
          { 1.0f, 2.0f, 1.0f, 1.0f },
          false,
          0.0f,
          true },
        { "nothing fading", { S::on, S::off }, { 0.0f, 0.0f }, { 1.0f, 1.0f } },
    };
    for (const auto& c : cases)
        for (const float frameSeconds : { 0.005f, 1.0f / 60.0f, std::numeric_limits<float>::infinity() })
            for (const std::uint64_t frames : { 1u, 2u, 7u, 60u, 400u, 20000u })
            {
                SCOPED_TRACE(testing::Message()
                             << c.name << ", frame " << frameSeconds << " s, " << frames << " frames");
                FadeLayer oneByOne(c);
                FadeLayer together(c);
                ActiveScenesController a(oneByOne.data, oneByOne.layer, frameSeconds);
                ActiveScenesController b(together.data, together.layer, frameSeconds);

                testing::internal::CaptureStdout();
                for (std::uint64_t i = 0; i < frames; ++i)
                    a._transitionTickForLayer(*oneByOne.layer);
                std::fflush(stdout);
                const std::string printedOneByOne = testing::internal::GetCapturedStdout();
                testing::internal::CaptureStdout();
                b._transitionTicksForLayer(*together.layer, frames);
                std::fflush(stdout);
                const std::string printedTogether = testing::internal::GetCapturedStdout();

                EXPECT_EQ(together.describe(), oneByOne.describe());
                EXPECT_EQ(printedTogether, printedOneByOne);
            }
}

// ---- the engine's frames -------------------------------------------------------------------

namespace
{
// Every layer's scene 0 fading out and scene 1 fading in over 1 s, at 200 frames a second:
// each step adds 0.01.
void startFades(const std::vector<std::shared_ptr<Layer>>& layers)
{
    for (const auto& layer : layers)
    {
        auto scenes = layer->scenes.copy();
        scenes[0]->transitionState.value = static_cast<std::uint64_t>(S::fadeOut);
        scenes[1]->transitionState.value = static_cast<std::uint64_t>(S::fadeIn);
        for (const auto& scene : scenes)
        {
            scene->transitionTime.value = 1.0f;
            scene->transitionProgress.value = 0.0f;
        }
        layer->activeScenes.swapIn(scenes);
    }
}

float progressOf(const std::shared_ptr<Layer>& layer)
{
    return layer->scenes.copy().at(1)->transitionProgress.get();
}
} // namespace

TEST(EngineFades, EveryFrameOfEveryPlayerStepsEveryLayerOfTheList)
{
    struct Case
    {
        const char* name;
        // Which layers the list holds after the players were built: indexes into the built
        // layers, or -1 for a new layer that has no player.
        std::vector<int> listAfterwards;
        // Steps per frame of each layer of that list (players times appearances in the list).
        std::vector<int> stepsPerFrame;
    };
    const Case cases[] = {
        { "the players' own layers", { 0, 1, 2 }, { 3, 3, 3 } },
        { "a list swapped in without its action: only the listed layers step", { -1, 2 }, { 3, 3 } },
        { "a layer listed twice: stepped twice by every frame", { 0, 1, 1, 2 }, { 3, 6, 6, 3 } },
        { "a shorter list", { 0, 1 }, { 3, 3 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Engine e;
        e.setLayers(3, 2);
        e.start();
        e.finishFades();
        const auto built = e.layers();
        std::vector<std::shared_ptr<Layer>> list;
        for (const int i : c.listAfterwards)
            list.push_back(i < 0 ? Engine::makeLayer(2) : built[std::size_t(i)]);
        auto swapped = list;
        e.main().session.group.layers.swapIn(swapped);
        startFades(list);
        startFades(built);

        // One block with one frame of each of the three players.
        e.run(512);
        for (std::size_t i = 0; i < list.size(); ++i)
            EXPECT_FLOAT_EQ(progressOf(list[i]), 0.01f * float(c.stepsPerFrame[i])) << "listed layer " << i;
        for (const auto& layer : built)
        {
            if (std::find(list.begin(), list.end(), layer) == list.end())
            {
                EXPECT_EQ(progressOf(layer), 0.0f) << "a layer no longer listed";
            }
        }
    }
}

TEST(EngineFades, ALayerListedTwiceIsPlayedByTwoPlayersThatBothStepIt)
{
    Engine e;
    auto twice = Engine::makeLayer(2);
    std::vector<std::shared_ptr<Layer>> list = { twice, Engine::makeLayer(2), twice };
    e.main().session.group.layers.swapIn(list);
    e.start();
    e.finishFades();
    EXPECT_EQ(e.playerCount(), 3u);
    startFades(e.layers());
    e.run(440);
    // Three frames, each stepping the twice-listed layer twice.
    EXPECT_FLOAT_EQ(progressOf(twice), 0.06f);
    EXPECT_FLOAT_EQ(progressOf(e.layer(1)), 0.03f);
}

TEST(EngineFades, ManyLayersFinishALongFadeWithinAFewFrames)
{
    // 1000 layers: every frame steps each fade 1000 times, so a 5 s fade (500 steps) ends at
    // the first frame, with exactly the progress the steps give one by one.
    Engine e;
    e.setLayers(1000, 2);
    e.start();
    e.finishFades();
    for (const auto& layer : e.layers())
        for (const auto& scene : layer->scenes.copy())
            scene->transitionTime.value = 5.0f;
    e.main().currentScene.set(1);
    e.run(439);
    auto incoming = e.scene(999, 1);
    EXPECT_EQ(stateOf(*incoming), TransitionState::fadeIn);
    EXPECT_FALSE(e.main().hasActiveTransition.get());
    e.run(1);
    for (const auto& layer : e.layers())
    {
        const auto scenes = layer->scenes.copy();
        ASSERT_EQ(stateOf(*scenes[1]), TransitionState::on);
        ASSERT_EQ(stateOf(*scenes[0]), TransitionState::off);
        ASSERT_EQ(layer->activeScenes.copy(), (std::vector<std::shared_ptr<Scene>> { scenes[1] }));
    }
    EXPECT_FALSE(e.main().hasActiveTransition.get());
}
