/*
 * Drives a TimingController through the view model's buttons, slider and pad, and checks what it
 * writes to the session, the edited scene and the captions. The fixture makes scene 1 of a
 * two-scene layer current before a test builds its controller, because the controller is given the
 * current scene and layer at construction. Most tests use manual ticks, so a pause between taps is
 * an exact number of tick() calls. Two tests use the real timer, for counts that end by themselves
 * and for destruction during a tick.
 */
#include "app/ui/TimingController.h"
#include "tests/ui/LayersScenesFixture.h"

#include "tests/support/ActionCounter.h"
#include "tests/support/ThreadProbes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using orvalund::Scene;
using orvalund::TickSource;
using orvalund::TimingController;
using Vantaform::ViewModel::Button;

using OvfTest::ActionCounter;

namespace
{
class TimingTest : public ::testing::Test, public OvfTest::ControllerDataFixture
{
protected:
    void SetUp() override
    {
        makeProject(1, 2);
        main().currentScene.value.store(1);
    }

    orvalund::ViewModel::MainView& page() { return data.viewModel.mainView; }
    orvalund::Session& session() { return main().session; }
    // Reads copies of the layer and scene lists; the returned shared pointer keeps the scene alive
    // once those copies are gone.
    std::shared_ptr<Scene> scene(std::size_t s) { return layers().copy().at(0)->scenes.copy().at(s); }

    // Call this after the project and current scene are in place: the scene and layer pointers are
    // taken here, once.
    std::unique_ptr<TimingController> build(TickSource ticks = TickSource::manual)
    {
        return std::make_unique<TimingController>(data, main().getCurrentScenePtr(), main().getCurrentLayerPtr(),
                                                  ticks);
    }

    void press(Button& b) { b.down.perform(); }
    void tap() { press(page().tapButton); }
    // The expected tempos count a tick as 33 ms, so 15 ticks are a pause of 495 ms.
    void ticks(TimingController& c, int n)
    {
        for (int i = 0; i < n; ++i)
            c.tempoTap().tick();
    }
    // Turns a tempo into a slider position. With the range of 40 to 320, 97.5 becomes 57.5 / 280,
    // about 0.205. The position has to be written before afterHit announces it.
    void moveTempoSlider(float bpm)
    {
        auto& slider = page().tempoSlider;
        slider.position = (bpm - slider.minimum) / (slider.maximum - slider.minimum);
        slider.afterHit.perform();
    }
    // The returned copy is made before the lock is released.
    std::string tempoText()
    {
        std::lock_guard<std::mutex> lock(page().xyView.tempoTextMutex);
        return page().xyView.tempoText;
    }
};

TEST_F(TimingTest, TapsCountAndSetTheMeanTempoFromTheFourthTap)
{
    struct Case
    {
        const char* name;
        // Ticks of 33 ms before each tap after the first.
        std::vector<int> gaps;
        const char* caption;
        float tempo;
        const char* sliderCaption;
    };
    // The mean is taken over the tempos of the intervals, not over their lengths: 10, 20 and 30
    // ticks give 181.8, 90.9 and 60.6 BPM, mean 111.1, while the mean length of 660 ms would give
    // 90.9. An interval of 1 ms would be 60000 BPM, but the result stops at 480.
    const Case cases[] = {
        { "second tap only counts", { 15 }, "2", 120.0f, "120 BPM" },
        { "third tap only counts", { 15, 15 }, "3", 120.0f, "120 BPM" },
        { "495 ms apart", { 15, 15, 15 }, "4", 60000.0f / 495.0f, "121.2 BPM" },
        { "every tap from the fourth", { 15, 15, 15, 15 }, "5", 60000.0f / 495.0f, "121.2 BPM" },
        { "mean of different intervals",
          { 10, 20, 30 },
          "4",
          (60000.0f / 330.0f + 60000.0f / 660.0f + 60000.0f / 990.0f) / 3.0f,
          "111.1 BPM" },
        { "same tick counts as 1 ms", { 0, 0, 0 }, "4", 480.0f, "480 BPM" },
        { "60 ticks still count", { 60, 60, 60 }, "4", 60000.0f / 1980.0f, "30.3 BPM" },
        { "61 ticks start a new count", { 61 }, "1", 120.0f, "120 BPM" },
        { "old intervals are dropped", { 10, 10, 61, 15, 15, 15 }, "4", 60000.0f / 495.0f, "121.2 BPM" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The session outlives the previous case's controller, so its tempo has to be put back.
        session().tempo.set(120.0f);
        auto controller = build();
        tap();
        EXPECT_EQ(page().tapButton.caption, "1");
        for (const int gap : c.gaps)
        {
            ticks(*controller, gap);
            tap();
        }
        EXPECT_EQ(page().tapButton.caption, c.caption);
        EXPECT_FLOAT_EQ(session().tempo.get(), c.tempo);
        EXPECT_EQ(page().tempoSlider.caption, c.sliderCaption);
    }
}

// Checks the limit from both sides: 60 ticks keep the count at 2, and one more ends it with a
// single announcement.
TEST_F(TimingTest, TheCountEndsOnTheSixtyFirstTickWithoutATap)
{
    auto controller = build();
    ActionCounter captionShown(page().tapButton.valueChanged);
    tap();
    tap();
    ticks(*controller, 60);
    EXPECT_EQ(page().tapButton.caption, "2");

    const int before = captionShown.count;
    ticks(*controller, 1);
    EXPECT_EQ(page().tapButton.caption, "tap");
    EXPECT_EQ(controller->tempoTap().caption(), "tap");
    EXPECT_EQ(captionShown.count, before + 1);

    ticks(*controller, 100);
    EXPECT_EQ(captionShown.count, before + 1) << "an idle tap does nothing";
    tap();
    EXPECT_EQ(page().tapButton.caption, "1");
}

// With its own timer, which runs only while a count is in progress: the count still ends
// after the pause, and a new one starts and ends again.
TEST(TempoTapTimer, EachCountEndsAfterThePause)
{
    orvalund::TempoTap tapper(orvalund::TickSource::timer);
    ActionCounter captionChanged(tapper.captionChanged);
    for (int count = 1; count <= 2; ++count)
    {
        SCOPED_TRACE(count);
        // Both rounds share one tapper, so announcements are counted from here. A round adds
        // three: one for each tap and one for the end.
        const int before = captionChanged.count.load();
        tapper.tapAction.perform();
        tapper.tapAction.perform();
        EXPECT_EQ(captionChanged.count.load(), before + 2);
        // The count ends about two seconds after the last tap. The timer announces it after
        // the caption has changed, so wait for the announcement.
        OvfTest::eventually([&] { return captionChanged.count.load() >= before + 3; });
        EXPECT_EQ(tapper.caption(), "tap");
        EXPECT_EQ(captionChanged.count.load(), before + 3);
    }
}

// A tapped tempo is not cut to the slider's range of 40 to 320: 480 gives the position 440 / 280,
// about 1.57, and 30.3 gives about -0.03.
TEST_F(TimingTest, TappedTempoBeyondTheSliderRangeShowsOnTheSlider)
{
    auto controller = build();
    for (int i = 0; i < 4; ++i)
        tap(); // all within one tick: 480
    EXPECT_GT(page().tempoSlider.position, 1.0f);
    EXPECT_EQ(page().tempoSlider.caption, "480 BPM");

    // Slow taps that still count join the same mean.
    for (int i = 0; i < 3; ++i)
    {
        ticks(*controller, 60);
        tap();
    }
    EXPECT_EQ(page().tapButton.caption, "7");
    // Three intervals of 480 and three of 30.3 give about 255.15. The limit of 480 applies to each
    // interval before averaging; limiting only the mean would give 480 here.
    EXPECT_FLOAT_EQ(session().tempo.get(), (3.0f * 480.0f + 3.0f * (60000.0f / 1980.0f)) / 6.0f);

    ticks(*controller, 61);
    tap();
    for (int i = 0; i < 3; ++i)
    {
        ticks(*controller, 60);
        tap();
    }
    EXPECT_LT(page().tempoSlider.position, 0.0f);
    EXPECT_EQ(page().tempoSlider.caption, "30.3 BPM");
}

TEST_F(TimingTest, TempoSliderSetsTheSessionTempoAndCaptionsIt)
{
    auto controller = build();
    EXPECT_EQ(page().tempoSlider.caption, "120 BPM");

    struct Case
    {
        float bpm;
        const char* caption;
    };
    // The session keeps the exact tempo, while the caption has at most one decimal. The float
    // 123.45f lies slightly below 123.45, so it shows as 123.4.
    for (const Case c : { Case { 97.5f, "97.5 BPM" }, Case { 123.45f, "123.4 BPM" }, Case { 40.0f, "40 BPM" },
                          Case { 120.0f, "120 BPM" } })
    {
        moveTempoSlider(c.bpm);
        EXPECT_FLOAT_EQ(session().tempo.get(), c.bpm);
        EXPECT_EQ(page().tempoSlider.caption, c.caption);
    }

    // A tempo set elsewhere moves the slider.
    session().tempo.set(200.5f);
    EXPECT_FLOAT_EQ(page().tempoSlider.position, (200.5f - 40.0f) / 280.0f);
    EXPECT_EQ(page().tempoSlider.caption, "200.5 BPM");
}

// The switch changes which tempo is shown, not the session's own: 97.5 is kept meanwhile and shows
// again after the second press.
TEST_F(TimingTest, HostSwitchShowsTheHostTempoAndLocksTheTempoControls)
{
    auto controller = build();
    session().tempo.set(97.5f);
    ActionCounter tapEnabledChanged(page().tapButton.enabledChanged);

    press(page().hostTempoButton);
    EXPECT_TRUE(session().useHostTempo.get());
    EXPECT_TRUE(page().hostTempoButton.toggle.value);
    EXPECT_FALSE(page().tempoSlider.enabled.value);
    EXPECT_FALSE(page().tapButton.enabled);
    EXPECT_FALSE(page().tempoValueButton.enabled);
    EXPECT_EQ(tapEnabledChanged.count, 1);
    EXPECT_EQ(page().tempoSlider.caption, "0 BPM") << "nothing writes the host tempo";
    EXPECT_FLOAT_EQ(session().tempo.get(), 97.5f);

    data.dataModel.hostTempo.set(100.0f);
    EXPECT_EQ(page().tempoSlider.caption, "100 BPM");

    press(page().hostTempoButton);
    EXPECT_EQ(page().tempoSlider.caption, "97.5 BPM");
    EXPECT_TRUE(page().tempoSlider.enabled.value);
    EXPECT_TRUE(page().tapButton.enabled);
    EXPECT_TRUE(page().tempoValueButton.enabled);
}

TEST_F(TimingTest, PanelSwitchesActOnTheEditedScene)
{
    auto edited = scene(1);
    auto other = scene(0);
    auto controller = build();

    // The value is looked up by a function of the scene, so one row can check both the edited
    // scene and the other one.
    struct Case
    {
        const char* name;
        Button* button;
        Vantaform::AtomicBoolValue* (*value)(Scene&);
    };
    const Case cases[] = {
        { "start motion", &page().startMotionButton, [](Scene& s) { return &s.automationData.enableMotionStart; } },
        { "end motion", &page().endMotionButton, [](Scene& s) { return &s.automationData.enableMotionEnd; } },
        { "speed motion", &page().speedMotionButton, [](Scene& s) { return &s.automationData.enableMotionSpeed; } },
        { "trigger", &page().timingTriggerButton, [](Scene& s) { return &s.automationData.timingSettings.trigger; } },
        { "ping", &page().timingPingButton, [](Scene& s) { return &s.automationData.timingSettings.ping; } },
        { "reverse", &page().timingReverseButton, [](Scene& s) { return &s.automationData.timingSettings.reverse; } },
        { "use scene", &page().useSceneButton, [](Scene& s) { return &s.automationData.useSceneAutomationSettings; } },
        { "tempo", &page().tempoButton, [](Scene& s) { return &s.timeBaseTempo; } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const bool initially = c.value(*edited)->get();
        EXPECT_EQ(c.button->toggle.value, initially);
        press(*c.button);
        EXPECT_EQ(c.value(*edited)->get(), !initially);
        EXPECT_EQ(c.button->toggle.value, !initially);
        EXPECT_EQ(c.value(*other)->get(), initially);
    }

    // A controller built for the other scene shows that scene's switches.
    controller.reset();
    // The loop flipped each value in the edited scene only, so the scenes now differ everywhere
    // and a button still showing the old scene would fail.
    main().currentScene.value.store(0);
    auto forOther = build();
    for (const Case& c : cases)
        EXPECT_EQ(c.button->toggle.value, c.value(*other)->get()) << c.name;
}

// The trigger, ping and reverse buttons start disabled, are enabled by the first press of the
// use-scene button and disabled again by the second.
TEST_F(TimingTest, UseSceneSwitchLocksThePanelsOwnSettings)
{
    auto controller = build();
    Button* own[] = { &page().timingTriggerButton, &page().timingPingButton, &page().timingReverseButton };
    for (auto* b : own)
        EXPECT_FALSE(b->enabled);

    press(page().useSceneButton);
    for (auto* b : own)
        EXPECT_TRUE(b->enabled);
    press(page().useSceneButton);
    for (auto* b : own)
        EXPECT_FALSE(b->enabled);
}

// Only the start of a touch stores the tempo; the release leaves 97.5 alone although the session
// is at 130. Storing does not perform the value's action.
TEST_F(TimingTest, ATouchOnThePadStoresTheSessionTempoAsTheInitialTempo)
{
    auto edited = scene(1);
    auto controller = build();
    EXPECT_EQ(tempoText(), "tempo: 120 BPM");
    ActionCounter initialPerformed(edited->initialTempo.action);
    auto& hit = page().xyView.touchHit;

    session().tempo.set(97.5f);
    hit.set(true);
    EXPECT_FLOAT_EQ(edited->initialTempo.get(), 97.5f);
    EXPECT_FLOAT_EQ(scene(0)->initialTempo.get(), 120.0f);
    EXPECT_EQ(initialPerformed.count, 0);

    session().tempo.set(130.0f);
    hit.set(false);
    EXPECT_FLOAT_EQ(edited->initialTempo.get(), 97.5f);

    // The text follows this action, so it is performed by hand. It shows the scene's 97.5, not the
    // session's 130.
    edited->initialTempo.action.perform();
    EXPECT_EQ(tempoText(), "tempo: 97.5 BPM");
}

// The layers are emptied before the controller is built, so it has no scene to edit. The scene
// switch then stays off, while the slider and tap button still work on the session.
TEST_F(TimingTest, WithoutASceneOnlyTheSessionControlsWork)
{
    std::vector<std::shared_ptr<orvalund::Layer>> none;
    layers().swapIn(none);
    auto controller = build();

    press(page().startMotionButton);
    page().xyView.touchHit.set(true);
    EXPECT_FALSE(page().startMotionButton.toggle.value);

    moveTempoSlider(97.5f);
    EXPECT_EQ(page().tempoSlider.caption, "97.5 BPM");
    tap();
    EXPECT_EQ(page().tapButton.caption, "1");
}

// The blocker holds the caption announcement open on the timer's thread. The destructor has to
// wait for it, or the callback would outlive the object that called it.
TEST_F(TimingTest, DestroyingDuringATickWaitsForIt)
{
    auto controller = build(TickSource::timer);
    OvfTest::BlockingSubscriber blocker(controller->tempoTap().captionChanged);

    // Brings the count to its last ticks by hand, so that the timer's own tick ends it soon.
    // Should the timer's ticks interleave enough for the hand to end it, try again. However
    // late this thread runs, the timer's tick ends the count on its own thread in the end.
    bool entered = false;
    for (int attempt = 0; attempt < 5 && !entered; ++attempt)
    {
        tap();
        // A count ends on the sixty-first tick without a tap, so 58 leave three for the timer.
        ticks(*controller, 58);
        entered = blocker.waitUntilEntered();
    }
    ASSERT_TRUE(entered);

    controller.reset();
    EXPECT_TRUE(blocker.left);
}

} // namespace
