/*
 * Checks that the main page's controls, the current scene and the performer values in Controls
 * stay in step through the scene editor. A test operates a page control or sets a value on the
 * scene's or the host's side, then reads the other sides. Most rebuilds here pass no message
 * thread, so page changes can be read right after the call that caused them. An editor binds the
 * scene that was current when it was built, so a new selection takes effect only with a rebuild,
 * which select does.
 */
#include "tests/ui/SceneEditorFixture.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <limits>
#include <string>
#include <vector>

namespace SceneEditorTest
{
namespace
{

// This is -3 wrapped to an unsigned 64-bit index, as from a release left of the first option.
// Clamping only from above would turn it into the last option, while the tests expect option 0.
constexpr std::uint64_t wrappedLeft = std::numeric_limits<std::uint64_t>::max() - 2;

class SceneEditorControls : public SceneEditorFixture
{
protected:
    void SetUp() override
    {
        SceneEditorFixture::SetUp();
        // Scene 1 is used because scene 0 is the main scene, whose transition controls behave
        // differently.
        select(0, 1);
    }

    // A copy of a button's looks, so that one table row can state all three together.
    struct Look
    {
        std::string caption;
        bool on;
        bool custom;
    };
    static Look lookOf(const Button& b) { return { b.caption, b.on, b.useCustomColours }; }
};

TEST_F(SceneEditorControls, ShortHoldModeButtonCyclesThroughTheModes)
{
    struct Step
    {
        std::uint64_t holdMode;
        const char* caption;
        bool customColours;
    };
    // The order matters: each release starts from the mode the one before it left, and the fourth
    // wraps from 3 to 0.
    const Step steps[] = { { 1, "H", true }, { 2, "L", false }, { 3, "1", false }, { 0, "O", true } };
    Counter redraws(page().holdModeSwitch.enabledChanged);
    int expectedRedraws = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.caption);
        // The short button acts on release, so no press is needed.
        release(page().smallHoldModeButton);
        ++expectedRedraws;
        EXPECT_EQ(current()->holdMode.get(), step.holdMode);
        EXPECT_EQ(page().smallHoldModeButton.caption, step.caption);
        EXPECT_TRUE(page().smallHoldModeButton.on);
        EXPECT_EQ(page().smallHoldModeButton.useCustomColours, step.customColours);
        EXPECT_EQ(page().holdModeSwitch.value, step.holdMode);
        // Mode 0 is the only one the pad shows as inactive.
        EXPECT_EQ(page().xyView.holdModeActive.get(), step.holdMode != 0);
        // Exactly one redraw for each release; a second one would mean that the switch is
        // refreshed twice for one change.
        EXPECT_EQ(redraws.count, expectedRedraws);
    }
}

TEST_F(SceneEditorControls, HoldModeSwitchReleaseChoosesTheNearestOption)
{
    struct Case
    {
        std::uint64_t hitIndex;
        std::uint64_t holdMode;
    };
    // Releases beyond the switch arrive as 4 and more, or wrapped around below zero.
    const Case cases[] = { { 2, 2 }, { 1, 1 }, { 3, 3 }, { 0, 0 }, { 4, 3 }, { 9, 3 }, { wrappedLeft, 0 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hitIndex);
        // Start from a different mode, so that a release which does nothing cannot pass: 1 when 0
        // is wanted, otherwise 0.
        current()->holdMode.set(c.holdMode == 0 ? 1 : 0);
        releaseAt(page().holdModeSwitch, c.hitIndex);
        EXPECT_EQ(current()->holdMode.get(), c.holdMode);
        EXPECT_EQ(page().holdModeSwitch.value, c.holdMode);
    }
}

TEST_F(SceneEditorControls, OnceModeAlwaysPlaysForward)
{
    settings().reverse.set(true);
    settings().ping.set(true);
    ASSERT_TRUE(page().reverseButton.toggle.value);
    ASSERT_TRUE(page().pingButton.toggle.value);

    // Option 3 is once mode. Choosing it clears both direction flags in the scene, and the page
    // follows from there.
    releaseAt(page().holdModeSwitch, 3);

    EXPECT_FALSE(settings().reverse.get());
    EXPECT_FALSE(settings().ping.get());
    EXPECT_FALSE(page().reverseButton.toggle.value);
    EXPECT_FALSE(page().pingButton.toggle.value);
    EXPECT_EQ(page().smallDirectionButton.caption, "F");
}

TEST_F(SceneEditorControls, ShortDirectionButtonStepsForwardReversePingPong)
{
    struct Step
    {
        bool reverse;
        bool ping;
        Look look;
    };
    // Forward is the unlit state, reverse is lit in the usual colours and ping-pong is lit in
    // custom ones.
    const Step steps[] = { { true, false, { "R", true, false } },
                           { false, true, { "P", true, true } },
                           { false, false, { "F", false, false } } };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.look.caption);
        release(page().smallDirectionButton);
        EXPECT_EQ(settings().reverse.get(), step.reverse);
        EXPECT_EQ(settings().ping.get(), step.ping);
        EXPECT_EQ(page().reverseButton.toggle.value, step.reverse);
        EXPECT_EQ(page().pingButton.toggle.value, step.ping);
        const Look look = lookOf(page().smallDirectionButton);
        EXPECT_EQ(look.caption, step.look.caption);
        EXPECT_EQ(look.on, step.look.on);
        EXPECT_EQ(look.custom, step.look.custom);
    }

    // Both flags (possible through the host parameters): one release goes forward.
    settings().reverse.set(true);
    // With both flags set, ping decides the caption, so the button shows P and its next step is
    // forward, as from plain ping-pong.
    settings().ping.set(true);
    EXPECT_EQ(page().smallDirectionButton.caption, "P");
    release(page().smallDirectionButton);
    EXPECT_FALSE(settings().reverse.get());
    EXPECT_FALSE(settings().ping.get());
    EXPECT_EQ(page().smallDirectionButton.caption, "F");
}

TEST_F(SceneEditorControls, ReverseAndPingButtonsToggleTheirFlag)
{
    release(page().reverseButton);
    EXPECT_TRUE(settings().reverse.get());
    EXPECT_TRUE(page().reverseButton.toggle.value);
    EXPECT_EQ(page().smallDirectionButton.caption, "R");
    // Reverse is still on here, so the scene holds both flags and the short button shows P rather
    // than R.
    release(page().pingButton);
    EXPECT_TRUE(settings().ping.get());
    EXPECT_EQ(page().smallDirectionButton.caption, "P");
    release(page().reverseButton);
    release(page().pingButton);
    EXPECT_FALSE(settings().reverse.get());
    EXPECT_FALSE(settings().ping.get());
    EXPECT_FALSE(page().pingButton.toggle.value);
    EXPECT_EQ(page().smallDirectionButton.caption, "F");
}

TEST_F(SceneEditorControls, ToggleAndPauseButtonsHoldTheToggleAndTrigger)
{
    // The expected triggers are split by press and release, because the two follow different
    // rules.
    struct Case
    {
        const char* name;
        Button& button;
        bool triggersOnPress;
        bool playing;
        int triggersOnRelease;
    };
    // Toggle buttons trigger on press and pause buttons do not; on release either kind triggers
    // only if the scene is not playing. So a stopped toggle gives 1 + 1 = 2 triggers, a stopped
    // pause 0 + 1 = 1 and a playing pause none.
    Case cases[] = {
        { "toggle, stopped", page().toggleButton, true, false, 1 },
        { "toggle, playing", page().toggleButton, true, true, 0 },
        { "pause, stopped", page().pauseButton, false, false, 1 },
        { "pause, playing", page().pauseButton, false, true, 0 },
        { "short toggle", page().smallToggleButton, true, false, 1 },
        { "short pause", page().smallPauseButton, false, true, 0 },
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        settings().play.value.store(c.playing);
        // A new counter for each case, so the totals below start from zero.
        Counter triggers(settings().trigger.action);

        press(c.button);
        EXPECT_TRUE(current()->toggle.get());
        // Whichever of the four buttons is pressed, the toggle and pause buttons light together,
        // as both show the scene's one toggle value.
        EXPECT_TRUE(page().toggleButton.toggle.value);
        EXPECT_TRUE(page().pauseButton.toggle.value);
        EXPECT_EQ(triggers.count, c.triggersOnPress ? 1 : 0);

        release(c.button);
        EXPECT_FALSE(current()->toggle.get());
        EXPECT_FALSE(page().toggleButton.toggle.value);
        EXPECT_FALSE(page().pauseButton.toggle.value);
        EXPECT_EQ(triggers.count, (c.triggersOnPress ? 1 : 0) + c.triggersOnRelease);
        // The flag itself never changes: the action alone is the trigger.
        EXPECT_FALSE(settings().trigger.get());
    }
}

TEST(SceneEditorCaption, TransitionTimes)
{
    struct Case
    {
        float seconds;
        const char* caption;
    };
    // Short times are shown in whole milliseconds and longer ones in seconds with two decimals, so
    // 1.0625 becomes 1.06. A negative time or NaN leaves the number out. The times are exact in
    // binary, so the conversion starts from the very value written here.
    const Case cases[] = {
        { 0.5f, "transition: 500 ms" }, { 0.25f, "transition: 250 ms" },   { 0.0f, "transition: 0 ms" },
        { 2.0f, "transition: 2.00 s" }, { 1.5f, "transition: 1.50 s" },    { 1.0625f, "transition: 1.06 s" },
        { -1.0f, "transition: " },      { std::nanf(""), "transition: " },
    };
    for (const Case& c : cases)
        EXPECT_EQ(orvalund::SceneEditor::transitionCaption(c.seconds), c.caption) << c.seconds;
}

TEST_F(SceneEditorControls, TransitionSliderShowsTheMainScenesTimeUntilOverridden)
{
    // The two scenes get different times so that the caption tells whose time is shown: 500 ms is
    // the main scene's, 2.00 s the current scene's own.
    scene(0, 0)->transitionTime.set(0.5f);
    current()->transitionTime.set(2.0f);
    rebuild();
    auto& slider = page().transitionTimeSlider;
    // Without the override the slider only displays the main scene's time and cannot be moved.
    EXPECT_FALSE(slider.enabled.value);
    EXPECT_EQ(slider.caption, "transition: 500 ms");
    EXPECT_TRUE(page().sceneTransitionOverrideButton.enabled);

    release(page().sceneTransitionOverrideButton);
    EXPECT_TRUE(current()->override_transitionTime.get());
    EXPECT_TRUE(page().sceneTransitionOverrideButton.toggle.value);
    EXPECT_TRUE(slider.enabled.value);
    EXPECT_EQ(slider.caption, "transition: 2.00 s");

    // The slider moves the scene's own time.
    slider.position = 0.3f;
    // The editor reads the position when this action is performed, so the position has to be set
    // first. Ten seconds span the slider: 0.3 gives 3.0 s, and further down 0.5 s puts it at 0.05.
    slider.afterHit.perform();
    EXPECT_FLOAT_EQ(current()->transitionTime.get(), 3.0f);
    EXPECT_EQ(slider.caption, "transition: 3.00 s");

    // On the main scene the slider is always free and the override switch is off.
    select(0, 0);
    EXPECT_TRUE(slider.enabled.value);
    EXPECT_FALSE(page().sceneTransitionOverrideButton.enabled);
    EXPECT_EQ(slider.caption, "transition: 500 ms");
    EXPECT_FLOAT_EQ(slider.position, 0.05f);
}

TEST_F(SceneEditorControls, ActivationSwitchStoresTheNearestSelection)
{
    struct Case
    {
        std::uint64_t hitIndex;
        std::uint64_t selection;
    };
    // The switch has three options, so 5 is held to 2 and the wrapped index to 0. Neighbouring
    // cases expect different selections, so a press that stored nothing would be noticed.
    const Case cases[] = { { 1, 1 }, { 2, 2 }, { 0, 0 }, { 5, 2 }, { wrappedLeft, 0 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hitIndex);
        // This switch acts on press, unlike the hold mode switch, which acts on release.
        pressAt(page().sceneActivationSwitch, c.hitIndex);
        EXPECT_EQ(current()->sceneEnableSelection.get(), c.selection);
        EXPECT_EQ(page().sceneActivationSwitch.value, c.selection);
    }
    // A loaded value is shown as it is.
    current()->sceneEnableSelection.set(1);
    EXPECT_EQ(page().sceneActivationSwitch.value, 1u);
}

TEST_F(SceneEditorControls, RetriggerButtonTogglesOnPress)
{
    // The test toggles only once, so it depends on a new scene having retrigger on.
    ASSERT_TRUE(current()->retrigger.get());
    EXPECT_TRUE(page().retriggerButton.toggle.value);
    press(page().retriggerButton);
    EXPECT_FALSE(current()->retrigger.get());
    EXPECT_FALSE(page().retriggerButton.toggle.value);
}

TEST_F(SceneEditorControls, SceneListButtonsFollowThePosition)
{
    struct Case
    {
        std::size_t scenes;
        std::uint64_t current;
        bool remove;
        bool left;
        bool right;
    };
    // The only scene cannot be removed, the first cannot move left and the last cannot move right.
    const Case cases[] = {
        { 1, 0, false, false, false },
        { 3, 0, true, false, true },
        { 3, 1, true, true, true },
        { 3, 2, true, true, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.scenes << " scenes, at " << c.current);
        makeProject(1, c.scenes);
        // Subscribed after the new project is made and before the editor is rebuilt, so it counts
        // the redraws of that one rebuild.
        Counter startRedraws(page().sceneStartButton.enabledChanged);
        select(0, c.current);
        EXPECT_EQ(page().sceneRemoveButton.enabled, c.remove);
        EXPECT_EQ(page().sceneMoveLeftButton.enabled, c.left);
        EXPECT_EQ(page().sceneMoveRightButton.enabled, c.right);
        EXPECT_EQ(startRedraws.count, 1);
    }
}

TEST_F(SceneEditorControls, DoubleTapOnHoldModeErasesTheCurrentScenesMotion)
{
    auto s = current();
    s->automationData.automation_X.set({ 0.1f, 0.2f, 0.3f });
    s->automationData.automation_Y.set({ 0.4f, 0.5f, 0.6f });
    // The main scene gets motion of its own, to show that the erase stays within the current
    // scene.
    scene(0, 0)->automationData.automation_X.set({ 0.7f });
    scene(0, 0)->automationData.automation_Y.set({ 0.7f });
    rebuild();
    auto& pad = page().xyView;
    // The pad's layers are read under their mutex, held until the flag has been fetched. The
    // indices match those of the project's layers and scenes.
    auto hasPath = [&](std::size_t l, std::size_t sc) {
        std::lock_guard<std::mutex> lock(pad.layersMutex);
        return pad.layers.at(l)->scenes.at(sc)->hasData.get();
    };
    ASSERT_TRUE(hasPath(0, 1));
    // Subscribed after the motion is filled in, so the count of 1 below belongs to the erase
    // alone.
    Counter erasedX(s->automationData.automation_X.action);

    page().holdModeSwitch.doubleHit.perform();

    EXPECT_TRUE(s->automationData.automation_X.copy().empty());
    EXPECT_TRUE(s->automationData.automation_Y.copy().empty());
    EXPECT_EQ(erasedX.count, 1);
    EXPECT_FALSE(hasPath(0, 1));
    // Other scenes keep theirs.
    EXPECT_EQ(scene(0, 0)->automationData.automation_X.copy().size(), 1u);
    EXPECT_TRUE(hasPath(0, 0));
}

// ---- Performer values ---------------------------------------------------------------------

struct BindingCase
{
    const char* name;
    // Sets a distinct value on the scene's side (A) or the performer's side (B).
    std::function<void(Scene&, int)> setScene;
    // The number picks the value, and consecutive numbers give different ones: 1, 2, 3 become
    // true, false, true for a bool and 0.125, 0.25, 0.375 for a float.
    std::function<void(orvalund::Controls&, int)> setControls;
    std::function<bool(Scene&, orvalund::Controls&)> same;
    // The actions are returned by reference because a counter has to subscribe to the live action,
    // not to a copy.
    std::function<Vantaform::Action&(Scene&)> sceneAction;
    std::function<Vantaform::Action&(orvalund::Controls&)> controlsAction;
};

// The getter must return a reference to the scene's value, or the set would change a temporary.
// The getter and the member pointer are captured by copy, since the functions are used after this
// call has returned.
template <typename Get>
BindingCase boolCase(const char* name, Get sceneValue, Vantaform::AtomicBoolValue orvalund::Controls::*member)
{
    return { name,
             [=](Scene& s, int k) { sceneValue(s).set(k % 2 == 1); },
             [=](orvalund::Controls& c, int k) { (c.*member).set(k % 2 == 1); },
             [=](Scene& s, orvalund::Controls& c) { return sceneValue(s).get() == (c.*member).get(); },
             [=](Scene& s) -> Vantaform::Action& { return sceneValue(s).action; },
             [=](orvalund::Controls& c) -> Vantaform::Action& { return (c.*member).action; } };
}

// Steps of 0.125 are exact in a float, so both sides can be compared with ==.
template <typename Get>
BindingCase floatCase(const char* name, Get sceneValue, Vantaform::AtomicFloatValue orvalund::Controls::*member)
{
    return { name,
             [=](Scene& s, int k) { sceneValue(s).set(0.125f * static_cast<float>(k)); },
             [=](orvalund::Controls& c, int k) { (c.*member).set(0.125f * static_cast<float>(k)); },
             [=](Scene& s, orvalund::Controls& c) { return sceneValue(s).get() == (c.*member).get(); },
             [=](Scene& s) -> Vantaform::Action& { return sceneValue(s).action; },
             [=](orvalund::Controls& c) -> Vantaform::Action& { return (c.*member).action; } };
}

std::vector<BindingCase> bindingCases()
{
    using C = orvalund::Controls;
    auto settingsOf = [](Scene& s) -> Vantaform::AutomationChannelSettings& { return s.automationData.settings; };
    std::vector<BindingCase> cases;
    // Hold mode is an integer, so neither helper fits it. Taking k modulo 3 gives 1, 2, 0 and
    // keeps out mode 3, which would also clear the direction flags.
    cases.push_back({ "holdMode", [](Scene& s, int k) { s.holdMode.set(static_cast<std::uint64_t>(k % 3)); },
                      [](C& c, int k) { c.holdMode.set(static_cast<std::uint64_t>(k % 3)); },
                      [](Scene& s, C& c) { return s.holdMode.get() == c.holdMode.get(); },
                      [](Scene& s) -> Vantaform::Action& { return s.holdMode.action; },
                      [](C& c) -> Vantaform::Action& { return c.holdMode.action; } });
    cases.push_back(boolCase(
        "toggle", [](Scene& s) -> Vantaform::AtomicBoolValue& { return s.toggle; }, &C::toggle));
    // The settings getter is captured by copy, because it is a local of this function and the
    // cases outlive it.
    cases.push_back(boolCase(
        "trigger", [=](Scene & s) -> auto& { return settingsOf(s).trigger; }, &C::trigger));
    cases.push_back(boolCase(
        "reverse", [=](Scene & s) -> auto& { return settingsOf(s).reverse; }, &C::reverse));
    cases.push_back(boolCase(
        "ping", [=](Scene & s) -> auto& { return settingsOf(s).ping; }, &C::ping));
    cases.push_back(floatCase(
        "start", [=](Scene & s) -> auto& { return settingsOf(s).start; }, &C::start));
    cases.push_back(floatCase(
        "end", [=](Scene & s) -> auto& { return settingsOf(s).end; }, &C::end));
    cases.push_back(floatCase(
        "speed", [=](Scene & s) -> auto& { return settingsOf(s).speed; }, &C::speed));
    return cases;
}

TEST_F(SceneEditorControls, PerformerValuesFollowTheSceneBothWaysWithoutEcho)
{
    auto& controls = main().controls;
    for (const BindingCase& c : bindingCases())
    {
        SCOPED_TRACE(c.name);
        Scene& s = *current();
        // In the first round the controls get value 1 and the scene 2. In the second the controls
        // get 2, which both sides already hold, and the set must still be passed on once.
        for (int k = 1; k <= 2; ++k)
        {
            Counter sceneSide(c.sceneAction(s));
            Counter controlsSide(c.controlsAction(controls));

            c.setControls(controls, k);
            EXPECT_TRUE(c.same(s, controls));
            // One perform on each side: the set itself and its copy across. An echo would perform
            // the sending side a second time.
            EXPECT_EQ(sceneSide.count, 1);
            EXPECT_EQ(controlsSide.count, 1);

            c.setScene(s, k + 1);
            EXPECT_TRUE(c.same(s, controls));
            // The totals cover both sets, so 2 on each side means that the way back has no echo
            // either.
            EXPECT_EQ(sceneSide.count, 2);
            EXPECT_EQ(controlsSide.count, 2);
        }
    }
}

TEST_F(SceneEditorControls, HostReverseLightsTheButton)
{
    // The change passes from the performer's value to the scene and from there to the page, so the
    // button lights although nobody touched it.
    main().controls.reverse.set(true);
    EXPECT_TRUE(settings().reverse.get());
    EXPECT_TRUE(page().reverseButton.toggle.value);
    EXPECT_EQ(page().smallDirectionButton.caption, "R");
    main().controls.holdMode.set(2);
    EXPECT_EQ(page().smallHoldModeButton.caption, "L");
}

TEST_F(SceneEditorControls, ARebuildCopiesNothingUntilEitherSideChanges)
{
    auto& controls = main().controls;
    settings().reverse.set(true);
    settings().speed.set(2.0f);
    ASSERT_TRUE(controls.reverse.get());

    select(0, 2);
    auto other = current();
    // The new scene and the performer values disagree at first, and both keep what they had:
    // reverse stays off in the scene and on in the controls.
    EXPECT_FALSE(other->automationData.settings.reverse.get());
    EXPECT_TRUE(controls.reverse.get());
    EXPECT_FLOAT_EQ(controls.speed.get(), 2.0f);

    // From here the side that changes wins: the scene's 0.5 replaces the 2.0 left over from the
    // previous scene.
    other->automationData.settings.speed.set(0.5f);
    EXPECT_FLOAT_EQ(controls.speed.get(), 0.5f);
    // The control already holds true, so it goes through false to make the second set a real
    // change.
    controls.reverse.set(false);
    controls.reverse.set(true);
    EXPECT_TRUE(other->automationData.settings.reverse.get());
    // The previous scene is no longer bound.
    controls.ping.set(true);
    EXPECT_FALSE(scene(0, 1)->automationData.settings.ping.get());
}

TEST_F(SceneEditorControls, ARebuildIntoOnceModeLeavesTheOutgoingSceneAlone)
{
    settings().reverse.set(true);
    settings().ping.set(true);
    // Keep the old scene here, because current() will return another one after the selection.
    auto outgoing = current();
    // The next scene is put into once mode with reverse on before any editor holds it, so that
    // building its editor has a direction to clear.
    scene(0, 2)->holdMode.set(3);
    scene(0, 2)->automationData.settings.reverse.set(true);

    // The incoming editor clears its scene's direction and so the performer's; a second
    // binding of the performer values would copy that into the outgoing scene, or, for the
    // same scene, back into the action being performed, which never returns.
    auto rebuilt = std::async(std::launch::async, [&] {
        // The first rebuild changes the scene and the second stays on the same one, which covers
        // both situations described above.
        select(0, 2);
        rebuild();
    });
    if (rebuilt.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    {
        // A failed assertion could not end the test here: the future's destructor would wait for
        // the stuck thread. Aborting ends the process with a message instead.
        std::fprintf(stderr, "a rebuild in once mode hangs\n");
        std::abort();
    }
    EXPECT_FALSE(current()->automationData.settings.reverse.get());
    // The cleared direction has reached the performer's value through the new binding, while the
    // outgoing scene keeps both flags.
    EXPECT_FALSE(main().controls.reverse.get());
    EXPECT_TRUE(outgoing->automationData.settings.reverse.get());
    EXPECT_TRUE(outgoing->automationData.settings.ping.get());
}

TEST_F(SceneEditorControls, AReplacedEditorLeavesNoSubscriptionBehind)
{
    auto s = current();
    // The actions belong to the scene, the page and the controls, all of which outlive an editor,
    // so a subscription left behind would stay countable.
    std::vector<std::pair<const char*, Vantaform::Action*>> actions = {
        { "holdMode", &s->holdMode.action },
        { "toggle", &s->toggle.action },
        { "reverse", &s->automationData.settings.reverse.action },
        { "trigger", &s->automationData.settings.trigger.action },
        { "transitionTime", &s->transitionTime.action },
        { "holdModeSwitch up", &page().holdModeSwitch.up },
        { "triggerButton down", &page().triggerButton.down },
        { "Controls reverse", &main().controls.reverse.action },
    };
    // Counted with one editor alive. Each later rebuild should add as many subscribers as it
    // removes; one leaked each time would show as three too many.
    std::vector<std::size_t> counts;
    for (auto& a : actions)
        counts.push_back(a.second->subscriberCount());
    for (int i = 0; i < 3; ++i)
        rebuild();
    for (std::size_t i = 0; i < actions.size(); ++i)
        EXPECT_EQ(actions[i].second->subscriberCount(), counts[i]) << actions[i].first;
}

TEST_F(SceneEditorFixture, AnEditorWithoutASceneTouchesNoSceneControl)
{
    std::vector<std::shared_ptr<orvalund::Layer>> none;
    // With the layers swapped for an empty list there is no current scene to hand to the editor.
    // This test uses the plain fixture, so no earlier editor has subscribed to the page.
    layers().swapIn(none);
    rebuild();
    EXPECT_EQ(page().holdModeSwitch.up.subscriberCount(), 0u);
    EXPECT_FALSE(page().sceneRemoveButton.enabled);
    EXPECT_FALSE(page().sceneMoveRightButton.enabled);
    // Neither the switch nor the performer's value has a scene to write to; both calls just have
    // to return.
    releaseAt(page().holdModeSwitch, 2);
    main().controls.reverse.set(true);
    // Destroyed inside the test, so that taking down an editor without a scene is covered as well.
    editor.reset();
}

} // namespace
} // namespace SceneEditorTest
