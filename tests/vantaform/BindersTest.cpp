/*
 * Connects a model value to a slider, button or flag through a binder object and checks both
 * directions: what a user's move writes to the model, and what a model change shows. Building a
 * slider or toggle binder copies the model to the view without touching the model, and destroying
 * a binder cuts the connection. Action counters placed beside the values tell a silent no-op from
 * a repeated write, and catch a change that echoes between the two sides.
 */
#include "framework/core/Binders.h"
#include "tests/support/ActionCounter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace Vantaform;
using Vantaform::ViewModel::Bind_SliderAtomic;
using Vantaform::ViewModel::Bind_SliderAtomicSizeT;
using Vantaform::ViewModel::Slider;

using OvfTest::ActionCounter;

namespace
{
// A user move as the slider view makes it.
void moveSlider(Slider& s, float position)
{
    // The position is stored before the signals, because a binder reads it when they fire. Both
    // signals are raised for one move, yet the tests expect a single model action, so a slider
    // binder may write on only one of them.
    s.position = position;
    s.positionChanged.perform();
    s.afterHit.perform();
}
} // namespace

// Position is (model - minimum) / (maximum - minimum), here (180 - 40) / 280 = 0.5. Back again, 40
// + 0.25 × 280 = 110. The write to the model comes back as a slider update, hence the second
// update after one move.
TEST(Binders, SliderMapsPositionToModelAndBack)
{
    AtomicFloatValue model(180.0f);
    ActionCounter modelPerforms(model.action);
    Slider slider;
    slider.minimum = 40.0f;
    slider.maximum = 320.0f;
    ActionCounter sliderUpdates(slider.update);

    Bind_SliderAtomic bind(model, slider);
    // Built: the slider shows the model; the model is untouched.
    EXPECT_FLOAT_EQ(slider.position, 0.5f);
    EXPECT_EQ(sliderUpdates.count, 1);
    EXPECT_EQ(model.value.load(), 180.0f);
    EXPECT_EQ(modelPerforms.count, 0);

    moveSlider(slider, 0.25f);
    EXPECT_EQ(model.value.load(), 110.0f);
    EXPECT_EQ(modelPerforms.count, 1);
    EXPECT_FLOAT_EQ(slider.position, 0.25f);
    EXPECT_EQ(sliderUpdates.count, 2);

    // Not clamped either way.
    model.set(600.0f);
    EXPECT_FLOAT_EQ(slider.position, 2.0f);
    model.set(-100.0f);
    EXPECT_FLOAT_EQ(slider.position, -0.5f);
    EXPECT_EQ(sliderUpdates.count, 4);
}

// With equal bounds the position formula would divide by zero, so the slider keeps its position
// and is not updated. The other direction needs no division: 0 + 0.7 × 0 = 0 is written to the
// model.
TEST(Binders, ZeroWidthSliderKeepsItsPosition)
{
    AtomicFloatValue model(5.0f);
    Slider slider; // range 0..0 until its owner sets it
    slider.position = 0.3f;
    ActionCounter sliderUpdates(slider.update);
    Bind_SliderAtomic bind(model, slider);
    model.set(9.0f);
    EXPECT_EQ(slider.position, 0.3f);
    EXPECT_EQ(sliderUpdates.count, 0);

    // A move still writes the (degenerate) range's value.
    moveSlider(slider, 0.7f);
    EXPECT_EQ(model.value.load(), 0.0f);

    AtomicSizeTValue sizeModel(3);
    Slider sizeSlider;
    sizeSlider.minimum = sizeSlider.maximum = 4.0f;
    sizeSlider.position = 0.6f;
    Bind_SliderAtomicSizeT sizeBind(sizeModel, sizeSlider);
    sizeModel.set(8);
    EXPECT_EQ(sizeSlider.position, 0.6f);
}

// The fraction is cut off, not rounded: 9.9 becomes 9. Negative results, such as -10 + 0.25 × 20 =
// -5, need their own handling, because converting a negative float to an unsigned type is
// undefined once the truncated value is below zero.
TEST(Binders, SizeTSliderTruncatesTowardZero)
{
    AtomicSizeTValue model(7);
    Slider slider;
    slider.minimum = 0.0f;
    slider.maximum = 10.0f;
    Bind_SliderAtomicSizeT bind(model, slider);
    EXPECT_FLOAT_EQ(slider.position, 0.7f);
    EXPECT_EQ(model.value.load(), 7u);

    struct Case
    {
        float minimum, maximum, position;
        std::uint64_t expected;
    };
    const std::vector<Case> cases = {
        { 0.0f, 10.0f, 0.55f, 5 },
        { 0.0f, 10.0f, 0.99f, 9 },
        { 1.0f, 17.0f, 0.5f, 9 },
        // Below zero there is no unsigned value to truncate to: it stays at 0.
        { -10.0f, 10.0f, 0.25f, 0 },
        { 0.0f, 10.0f, -3.0f, 0 },
    };
    for (const auto& c : cases)
    {
        // The range is changed while the binder exists, so the binder must read it at each move
        // and not keep a copy from construction.
        slider.minimum = c.minimum;
        slider.maximum = c.maximum;
        moveSlider(slider, c.position);
        EXPECT_EQ(model.value.load(), c.expected) << c.minimum << ".." << c.maximum << " at " << c.position;
    }

    slider.minimum = 0.0f;
    slider.maximum = 100.0f;
    model.set(250);
    EXPECT_FLOAT_EQ(slider.position, 2.5f);
}

// The shown flag's action is performed once at construction, once for each of the two presses and
// once for the outside change, which makes four. A press changes the model, and the model's action
// then updates the flag.
TEST(Binders, ToggleButtonShowsAtOnceAndFlipsOnPress)
{
    Action press;
    AtomicBoolValue model(true);
    BoolValue shown(false);
    ActionCounter modelPerforms(model.action);
    ActionCounter shownPerforms(shown.action);

    Bind_ToggleButtonAtomic bind(press, model, shown);
    EXPECT_TRUE(shown.value);
    EXPECT_EQ(shownPerforms.count, 1);
    EXPECT_TRUE(model.value.load());
    EXPECT_EQ(modelPerforms.count, 0);

    press.perform();
    EXPECT_FALSE(model.value.load());
    EXPECT_FALSE(shown.value);
    press.perform();
    EXPECT_TRUE(model.value.load());
    EXPECT_TRUE(shown.value);
    EXPECT_EQ(modelPerforms.count, 2);

    // A change from elsewhere is shown too.
    model.set(false);
    EXPECT_FALSE(shown.value);
    EXPECT_EQ(shownPerforms.count, 4);
}

// The second press of `up` finds the target already false and still performs its action, so the
// count is 3. `second` starts true so that a wrong write of false to it would be noticed.
TEST(Binders, MomentaryBindersSetTheirTargetOnly)
{
    Action down, up;
    BoolValue target(false), second(true);
    ActionCounter targetPerforms(target.action);
    {
        Bind_MomentaryOne one(down, target, second);
        Bind_MomentaryZero zero(up, target, second);
        EXPECT_EQ(targetPerforms.count, 0);

        down.perform();
        EXPECT_TRUE(target.value);
        up.perform();
        EXPECT_FALSE(target.value);
        up.perform();
        EXPECT_FALSE(target.value);
        EXPECT_EQ(targetPerforms.count, 3);
        EXPECT_TRUE(second.value);
    }
    // Destroyed binders no longer react.
    down.perform();
    EXPECT_FALSE(target.value);
    EXPECT_EQ(targetPerforms.count, 3);
}

TEST(Binders, DestroyedBinderLeavesBothSides)
{
    AtomicFloatValue model(1.0f);
    Slider slider;
    slider.minimum = 0.0f;
    slider.maximum = 2.0f;
    {
        Bind_SliderAtomic bind(model, slider);
        EXPECT_FLOAT_EQ(slider.position, 0.5f);
    }
    model.set(2.0f);
    EXPECT_FLOAT_EQ(slider.position, 0.5f);
    // Had the binder still been attached, the model change above would have moved the slider to 1,
    // and this move would write 0 to the model. The subscriber counts show that it also left
    // nothing registered.
    moveSlider(slider, 0.0f);
    EXPECT_EQ(model.value.load(), 2.0f);
    EXPECT_EQ(model.action.subscriberCount(), 0u);
    EXPECT_EQ(slider.afterHit.subscriberCount(), 0u);
}
