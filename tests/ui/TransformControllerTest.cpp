/*
 * Drives the transform controls through the fixture's touch and button helpers and checks the six
 * transform values, their matrix and their recordings. Mode 1 moves, mode 2 rotates and scales,
 * mode 3 flips, and mode 0 leaves the transform alone. Value arrays, recording sizes and index
 * lists share one order, the one spelled out in expectValues. Tests use value.store to change a
 * value without announcing it, and set or perform when the controller has to react.
 */
#include "app/ui/TransformController.h"
#include "app/ui/MainViewController.h"
#include "tests/ui/TransformFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using orvalund::TransformController;
using Vantaform::ViewModel::Button;

namespace
{

constexpr float tolerance = 1e-5f;

class TransformControllerTest : public ::testing::Test, public OvfTest::TransformFixture
{
protected:
    void expectValues(const std::array<float, 6>& expected, const std::string& context)
    {
        const auto actual = values();
        const char* names[] = { "moveX", "moveY", "rotate", "scale", "flipX", "flipY" };
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(actual[i], expected[i], tolerance) << context << ": " << names[i];
    }

    // The matrix is two rows of three: m2 and m5 hold the move in x and y, the other four the
    // turn, scale and flip.
    void expectMatrix(const std::array<double, 6>& expected, const std::string& context)
    {
        const auto m = transform().getMatrix();
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(m[i], expected[i], 1e-5) << context << ": m" << i;
    }

    // The matrix that an untouched transform with these values would give.
    static std::array<double, 6> matrixOf(const std::array<float, 6>& v)
    {
        orvalund::Transform reference;
        std::array<Vantaform::AtomicFloatValue*, 6> targets { &reference.moveX, &reference.moveY, &reference.rotate,
                                                              &reference.scale, &reference.flipX, &reference.flipY };
        for (std::size_t i = 0; i < targets.size(); ++i)
            targets[i]->value.store(v[i]);
        // The stores above do not rebuild the matrix, so this has to come after the last of them.
        reference.updateMatrix();
        return reference.getMatrix();
    }

    void setRecording(Vantaform::FloatVectorValue& recording, std::vector<float> v)
    {
        std::lock_guard<std::mutex> lock(recording.mutex);
        recording.value = std::move(v);
    }

    static constexpr std::array<double, 6> identity { 1.0, 0.0, 0.0, 0.0, 1.0, 0.0 };
};

TEST_F(TransformControllerTest, DragsChangeTheModesValuesAndTheMatrix)
{
    // The horizontal part of a drag goes to moveX, rotate or flipX, the vertical part to moveY,
    // scale or flipY. In mode 3 flipX falls from 1 to 0.75, which the matrix shows as 0.5, while
    // flipY would reach 1.1 and is held at 1.
    struct Case
    {
        std::uint64_t mode;
        std::array<float, 6> values;
        std::array<double, 6> matrix;
    };
    // One drag left by a quarter of the pad and up by a tenth.
    const Case cases[] = {
        { 0, neutral, identity },
        { 1, { -0.25f, 0.1f, 0.0f, 0.0f, 1.0f, 1.0f }, { 1.0, 0.0, -0.25, 0.0, 1.0, 0.1 } },
        // A quarter turn clockwise, scaled by 1.3.
        { 2, { 0.0f, 0.0f, -0.25f, 0.1f, 1.0f, 1.0f }, { 0.0, 1.3, 0.0, -1.3, 0.0, 0.0 } },
        // flipY stops at 1.
        { 3, { 0.0f, 0.0f, 0.0f, 0.0f, 0.75f, 1.0f }, { 0.5, 0.0, 0.0, 0.0, 1.0, 0.0 } },
    };
    for (const auto& c : cases)
    {
        const std::string context = "mode " + std::to_string(c.mode);
        chooseMode(c.mode);
        drag(-0.25f, 0.1f);
        expectValues(c.values, context);
        expectMatrix(c.matrix, context);

        // Undo for the next case, and leave the mode.
        chooseMode(c.mode);
        view().transformModeSwitch.doubleHit.perform();
        chooseMode(0);
        expectValues(neutral, context + " after reset");
    }
}

TEST_F(TransformControllerTest, DragsStopAtTheLimits)
{
    // The touch first ends 1.3 to the right of the press, so moveX is held at 1, and then 2.5 to
    // the left of it, so moveX is held at -1.
    chooseMode(1);
    touchDown(0.5f, 0.5f);
    for (float x : { 0.0f, 0.6f, 1.2f, 1.8f })
        touchMove(x, 0.5f);
    EXPECT_FLOAT_EQ(transform().moveX.get(), 1.0f);
    for (float x : { 1.0f, 0.0f, -1.0f, -2.0f })
        touchMove(x, 0.5f);
    EXPECT_FLOAT_EQ(transform().moveX.get(), -1.0f);
    touchUp();

    // A move without a press (the pad reports none, but a stale delta must not count).
    pad().deltaX.value.store(0.5f);
    pad().touchX.action.perform();
    EXPECT_FLOAT_EQ(transform().moveX.get(), -1.0f);
}

TEST_F(TransformControllerTest, ModeSwitchDrivesTheModeAndThePad)
{
    // Each of the four choices below has to announce enabledChanged exactly once.
    int enabledChanges = 0;
    Vantaform::SubscribeWithoutUpdateToActionFunction count(view().transformModeSwitch.enabledChanged,
                                                            [&] { ++enabledChanges; });
    for (std::uint64_t mode : { 2u, 3u, 0u, 1u })
    {
        chooseMode(mode);
        EXPECT_EQ(transform().mode.get(), mode);
        EXPECT_EQ(view().transformModeSwitch.value, mode);
        EXPECT_EQ(pad().transformActive.get(), mode != 0);
    }
    EXPECT_EQ(enabledChanges, 4);

    // Hiding the transform row switches the mode off; showing it changes nothing.
    auto& display = data.dataModel.main.session.displayTransform;
    display.set(true);
    chooseMode(2);
    display.set(true);
    EXPECT_EQ(transform().mode.get(), 2u);
    display.set(false);
    EXPECT_EQ(transform().mode.get(), 0u);
    EXPECT_EQ(view().transformModeSwitch.value, 0u);
    EXPECT_FALSE(pad().transformActive.get());
}

TEST_F(TransformControllerTest, NewControllerShowsTheStoredModeUnlessTheRowIsHidden)
{
    struct Case
    {
        bool displayTransform;
        std::uint64_t storedMode;
        std::uint64_t mode;
    };
    for (const Case c : { Case { true, 2, 2 }, Case { false, 2, 0 }, Case { true, 0, 0 } })
    {
        // The old controller goes first, so that only the new one's constructor can react to the
        // values stored next. With the row hidden, a stored mode 2 has to be written back as 0,
        // not merely shown as 0.
        controller.reset();
        data.dataModel.main.session.displayTransform.value.store(c.displayTransform);
        transform().mode.value.store(c.storedMode);
        pad().transformActive.value.store(c.mode == 0); // the opposite of what must show
        controller = std::make_unique<TransformController>(data);
        EXPECT_EQ(transform().mode.get(), c.mode) << c.displayTransform << " " << c.storedMode;
        EXPECT_EQ(view().transformModeSwitch.value, c.mode);
        EXPECT_EQ(pad().transformActive.get(), c.mode != 0);
    }
}

TEST_F(TransformControllerTest, PressSetsTheCentreInTouchCoordinates)
{
    struct Case
    {
        bool keepCenter;
        std::uint64_t mode;
        float pressX, pressY;
        float centerX, centerY;
    };
    // Touch y runs downward and the centre's y upward, so a press at (0.3, 0.2) gives the centre
    // (0.3, 0.8). With keepCenter on and a mode active, the centre becomes (0.5, 0.5) wherever the
    // press lands.
    const Case cases[] = {
        { false, 2, 0.0f, 0.0f, 0.0f, 1.0f },                                         // top left corner
        { false, 1, 0.3f, 0.2f, 0.3f, 0.8f }, { false, 3, 1.2f, -0.3f, 1.2f, 1.3f },  // the press point is not clamped
        { true, 2, 0.0f, 0.0f, 0.5f, 0.5f },  { false, 0, 0.3f, 0.2f, 0.25f, 0.75f }, // no mode: the centre stays
    };
    for (const auto& c : cases)
    {
        // The button toggles and its state carries over between cases, so it is pressed only when
        // the state has to change.
        if (transform().keepCenter.get() != c.keepCenter)
            press(view().keepCenterButton);
        ASSERT_EQ(transform().keepCenter.get(), c.keepCenter);
        EXPECT_EQ(view().keepCenterButton.toggle.value, c.keepCenter);
        // This centre matches neither the middle nor the result of a press in the table, so a case
        // that leaves it alone can be told from one that sets it.
        transform().centerX.value.store(0.25f);
        transform().centerY.value.store(0.75f);
        chooseMode(c.mode);
        touchDown(c.pressX, c.pressY);
        touchUp();
        EXPECT_FLOAT_EQ(transform().centerX.get(), c.centerX) << c.mode << " " << c.pressX;
        EXPECT_FLOAT_EQ(transform().centerY.get(), c.centerY) << c.mode << " " << c.pressY;
    }
}

TEST_F(TransformControllerTest, PressResetsInLoopAndOnceAndEmptiesTheModesRecordings)
{
    using Sizes = std::array<std::size_t, 6>;
    struct Case
    {
        std::uint64_t holdMode;
        std::uint64_t mode;
        bool reset;
        Sizes sizes;
    };
    // disturb() leaves three entries in each recording. A press that resets empties all six.
    // Otherwise it keeps the values and empties only the active mode's pair: 0 and 1 for move, 2
    // and 3 for rotate and scale, 4 and 5 for flip. Mode 0 has no pair, so nothing is emptied.
    const Case cases[] = {
        { 2, 0, true, { 0, 0, 0, 0, 0, 0 } }, // loop, whatever the mode
        { 3, 1, true, { 0, 0, 0, 0, 0, 0 } }, // once
        { 0, 0, false, { 3, 3, 3, 3, 3, 3 } }, { 1, 1, false, { 0, 0, 3, 3, 3, 3 } },
        { 0, 2, false, { 3, 3, 0, 0, 3, 3 } }, { 0, 3, false, { 3, 3, 3, 3, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        const std::string context = "hold " + std::to_string(c.holdMode) + ", mode " + std::to_string(c.mode);
        chooseMode(c.mode);
        currentScene()->holdMode.value.store(c.holdMode);
        disturb();
        const auto before = values();
        touchDown(0.5f, 0.5f);
        expectValues(c.reset ? neutral : before, context);
        EXPECT_EQ(recordingSizes(), c.sizes) << context;
        if (c.reset)
            expectMatrix(identity, context);
        touchUp();
    }
}

TEST_F(TransformControllerTest, DoubleTapsResetTheirGroups)
{
    enum Source
    {
        modeSwitch,
        padTap
    };
    // These are the values that disturb() sets, and so what a double tap must leave in the groups
    // it does not reset.
    const std::array<float, 6> d { 0.3f, -0.2f, 0.1f, 0.4f, 0.2f, -0.5f };
    struct Case
    {
        Source source;
        std::uint64_t mode;
        std::array<float, 6> values;
        std::array<std::size_t, 6> sizes;
    };
    // With a mode active, a double tap resets the values and recordings of that mode's pair. In
    // mode 0 the sources differ: the switch resets everything, the pad nothing.
    const Case cases[] = {
        { modeSwitch, 0, neutral, { 0, 0, 0, 0, 0, 0 } },
        { modeSwitch, 1, { 0.0f, 0.0f, d[2], d[3], d[4], d[5] }, { 0, 0, 3, 3, 3, 3 } },
        { modeSwitch, 3, { d[0], d[1], d[2], d[3], 1.0f, 1.0f }, { 3, 3, 3, 3, 0, 0 } },
        { padTap, 0, d, { 3, 3, 3, 3, 3, 3 } },
        { padTap, 2, { d[0], d[1], 0.0f, 0.0f, d[4], d[5] }, { 3, 3, 0, 0, 3, 3 } },
    };
    for (const auto& c : cases)
    {
        const std::string context = (c.source == modeSwitch ? "switch, mode " : "pad, mode ") + std::to_string(c.mode);
        chooseMode(c.mode);
        disturb();
        if (c.source == modeSwitch)
            view().transformModeSwitch.doubleHit.perform();
        else
            pad().doubleTap.perform();
        expectValues(c.values, context);
        EXPECT_EQ(recordingSizes(), c.sizes) << context;
        // The reset values were performed, so the matrix follows them.
        expectMatrix(matrixOf(c.source == padTap && c.mode == 0 ? d : c.values), context);
    }
}

TEST_F(TransformControllerTest, ApplyBakesTheTransformIntoTheSceneAndResetsIt)
{
    // x and y are paired by index, and an entry without a partner stays as it is. In the first row
    // (1, 0.5) lies 0.5 to the right of the centre, turns to 0.5 above it and moves to (0.6, 1),
    // while 0.25 and 0.9 have no y. In the third row the centre is (1, 0.5), and the result (1.1,
    // -0.5) shows that baked points may leave the pad.
    struct Case
    {
        std::vector<float> x, y;
        float centerX, centerY;
        std::vector<float> bakedX, bakedY;
    };
    // A quarter turn counter-clockwise and a move by 0.1 to the right, about the centre.
    const Case cases[] = {
        { { 1.0f, 0.5f, 0.25f, 0.9f }, { 0.5f, 1.0f }, 0.5f, 0.5f, { 0.6f, 0.1f, 0.25f, 0.9f }, { 1.0f, 0.5f } },
        { { 1.0f }, { 0.5f, 0.3f }, 0.5f, 0.5f, { 0.6f }, { 1.0f, 0.3f } },
        { { 0.0f }, { 0.5f }, 1.0f, 0.5f, { 1.1f }, { -0.5f } },
        { {}, {}, 0.5f, 0.5f, {}, {} },
    };
    for (const auto& c : cases)
    {
        const auto scene = currentScene();
        setRecording(scene->automationData.automation_X, c.x);
        setRecording(scene->automationData.automation_Y, c.y);
        disturb();
        // Two motions are switched on so that the checks below can see apply switch them off.
        press(view().moveMotionButton);
        press(view().flipMotionButton);
        chooseMode(2);
        auto& t = transform();
        // disturb() left all six values off neutral. These four go back unannounced; moveX and
        // rotate follow with set, so that the matrix is rebuilt from the final values.
        for (auto* v : { &t.moveY, &t.scale })
            v->value.store(0.0f);
        t.flipX.value.store(1.0f);
        t.flipY.value.store(1.0f);
        t.moveX.set(0.1f);
        t.rotate.set(0.25f);
        // The centre is stored after the last set, so apply has to use it as it stands when the
        // button is pressed.
        t.centerX.value.store(c.centerX);
        t.centerY.value.store(c.centerY);

        press(view().applyButton);

        const auto x = scene->automationData.automation_X.copy();
        const auto y = scene->automationData.automation_Y.copy();
        ASSERT_EQ(x.size(), c.bakedX.size());
        ASSERT_EQ(y.size(), c.bakedY.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            EXPECT_NEAR(x[i], c.bakedX[i], tolerance) << "x " << i;
        for (std::size_t i = 0; i < y.size(); ++i)
            EXPECT_NEAR(y[i], c.bakedY[i], tolerance) << "y " << i;

        EXPECT_EQ(t.mode.get(), 0u);
        EXPECT_FALSE(pad().transformActive.get());
        expectValues(neutral, "after apply");
        EXPECT_FLOAT_EQ(t.centerX.get(), 0.5f);
        EXPECT_FLOAT_EQ(t.centerY.get(), 0.5f);
        expectMatrix(identity, "after apply");
        // The outer parentheses keep the comma between the template arguments from splitting the
        // macro's arguments.
        EXPECT_EQ(recordingSizes(), (std::array<std::size_t, 6> {}));
        for (auto* motion : { &t.motionMove, &t.motionRotate, &t.motionScale, &t.motionClip })
            EXPECT_FALSE(motion->get());
        EXPECT_FALSE(view().moveMotionButton.toggle.value);
        EXPECT_FALSE(view().flipMotionButton.toggle.value);
    }
}

// With no layers there is nothing to bake, but apply still has to reset the values and leave the
// mode.
TEST_F(TransformControllerTest, ApplyWithoutAnySceneStillResets)
{
    makeProject(0, 0);
    ASSERT_EQ(currentScene(), nullptr);
    chooseMode(1);
    drag(0.25f, 0.25f);
    press(view().applyButton);
    expectValues(neutral, "no scene");
    EXPECT_EQ(transform().mode.get(), 0u);
}

// Each motion records its values while the pad is pressed in its mode and plays them back
// into the transform once released.
TEST_F(TransformControllerTest, MotionsRecordWhilePressedAndPlayWhenReleased)
{
    using MainView = orvalund::ViewModel::MainView;
    struct Case
    {
        const char* name;
        std::uint64_t mode;
        Button MainView::*button;
        // Indexes into values() of what the motion records.
        std::vector<std::size_t> recorded;
    };
    // Rotate and scale share mode 2 but have separate motions, so each of these rows also checks
    // that the other's recording stays empty.
    const Case cases[] = {
        { "move", 1, &MainView::moveMotionButton, { 0, 1 } },
        { "rotate", 2, &MainView::rotateMotionButton, { 2 } },
        { "scale", 2, &MainView::scaleMotionButton, { 3 } },
        { "flip", 3, &MainView::flipMotionButton, { 4, 5 } },
    };
    for (const auto& c : cases)
    {
        const std::string context = c.name;
        Button& button = view().*c.button;
        press(button);
        ASSERT_TRUE(button.toggle.value) << context;
        chooseMode(c.mode);

        // Two steps of a take: the second value is smoothed with the first.
        touchDown(0.5f, 0.5f);
        // Touch y runs downward, so both axes change by the same signed amount and one list of
        // offsets serves all rows. The first step records -0.2; the second finds -0.4 and records
        // -0.3, halfway to the first.
        touchMove(0.3f, 0.7f);
        step();
        touchMove(0.1f, 0.9f);
        step();
        touchUp();
        chooseMode(0);

        // Values that the motion does not record stay where the drag left them, and playback is
        // compared with this copy.
        const auto taken = values();
        const auto sizes = recordingSizes();
        for (std::size_t i = 0; i < 6; ++i)
        {
            const bool recorded = std::find(c.recorded.begin(), c.recorded.end(), i) != c.recorded.end();
            EXPECT_EQ(sizes[i], recorded ? 2u : 0u) << context << " recording " << i;
        }

        // Playback loops the take: first, second, first; the matrix follows.
        for (float offset : { -0.2f, -0.3f, -0.2f })
        {
            step();
            auto expected = taken;
            for (auto i : c.recorded)
                expected[i] = neutral[i] + offset;
            expectValues(expected, context + " playing");
            expectMatrix(matrixOf(expected), context + " playing");
        }

        // Both trigger buttons rewind.
        for (Button* trigger : { &view().triggerButton, &view().smallTriggerButton })
        {
            // Without the rewind the next step would play the second value, at -0.3.
            press(*trigger);
            step();
            for (auto i : c.recorded)
                EXPECT_NEAR(values()[i], neutral[i] - 0.2f, tolerance) << context << " after trigger";
        }

        // With the motion off, nothing plays.
        press(button);
        // The recorded values stand at -0.2 and the next entry is -0.3, so playback that went on
        // would show.
        const auto stopped = values();
        step();
        step();
        EXPECT_EQ(values(), stopped) << context;

        // This also empties the recordings; the next case expects no entries in those it does not
        // record.
        view().transformModeSwitch.doubleHit.perform(); // mode 0: everything back to neutral
    }
}

// After one step of playback the position stands at the second entry. The new take has to rewind
// it, or the first step after the release would play take[1].
TEST_F(TransformControllerTest, NewTakePlaysFromItsStart)
{
    press(view().moveMotionButton);
    chooseMode(1);
    touchDown(0.5f, 0.5f);
    touchMove(0.6f, 0.5f);
    step();
    touchMove(0.7f, 0.5f);
    step();
    touchUp();
    step(); // plays the first value; the next would be the second

    touchDown(0.5f, 0.5f);
    touchMove(0.2f, 0.5f);
    step();
    touchMove(0.1f, 0.5f);
    step();
    touchUp();
    const auto take = transform().automation_MoveX.copy();
    ASSERT_EQ(take.size(), 2u);
    step();
    EXPECT_FLOAT_EQ(transform().moveX.get(), take[0]);
}

// While a mode is active the pad only drives the transform; after "apply" it plays the
// layers again.
TEST_F(TransformControllerTest, PadGoesBackToTheLayersAfterApply)
{
    // Works on the same data as the fixture's TransformController, so the active mode decides
    // which of the two a touch drives.
    orvalund::MainViewController mainView(data);
    auto& controls = data.dataModel.main.controls;
    chooseMode(1);
    touchDown(0.5f, 0.5f);
    touchMove(0.8f, 0.5f);
    EXPECT_FLOAT_EQ(controls.touchX.get(), 0.0f);
    EXPECT_FLOAT_EQ(controls.touchHit.get(), 0.0f);
    EXPECT_NEAR(transform().moveX.get(), 0.3f, tolerance);
    touchUp();

    press(view().applyButton);
    touchDown(0.5f, 0.5f);
    touchMove(0.8f, 0.5f);
    // Apply has put the mode back to 0, so the same drag now reaches the controls as the absolute
    // position 0.8, and moveX stays at 0.
    EXPECT_FLOAT_EQ(controls.touchX.get(), 0.8f);
    EXPECT_FLOAT_EQ(controls.touchHit.get(), 1.0f);
    EXPECT_FLOAT_EQ(transform().moveX.get(), 0.0f);
    touchUp();
}

TEST_F(TransformControllerTest, DestructionUnsubscribesEverything)
{
    std::vector<Vantaform::Action*> actions {
        &view().transformModeSwitch.down,
        &view().transformModeSwitch.doubleHit,
        &transform().mode.action,
        &view().keepCenterButton.down,
        &pad().touchX.action,
        &pad().touchY.action,
        &pad().touchHit.action,
        &pad().doubleTap,
        &view().applyButton.down,
        &view().triggerButton.down,
        &view().smallTriggerButton.down,
        &view().moveMotionButton.toggle.action,
        &transform().motionClip.action,
        &data.dataModel.main.session.displayTransform.action,
    };
    std::vector<std::size_t> with;
    for (auto* a : actions)
        with.push_back(a->subscriberCount());
    controller.reset();
    // The count only has to fall, since other subscribers to the same action may remain.
    for (std::size_t i = 0; i < actions.size(); ++i)
        EXPECT_LT(actions[i]->subscriberCount(), with[i]) << "action " << i;

    // In the tests above such inputs change values or empty recordings. With the controller gone,
    // the values and all three entries of each recording have to survive them.
    disturb();
    const auto before = values();
    chooseMode(2);
    drag(0.1f, 0.1f);
    pad().doubleTap.perform();
    press(view().applyButton);
    EXPECT_EQ(values(), before);
    EXPECT_EQ(recordingSizes(), (std::array<std::size_t, 6> { 3, 3, 3, 3, 3, 3 }));
}

} // namespace
