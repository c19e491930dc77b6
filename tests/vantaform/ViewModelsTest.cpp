/*
 * Checks the start values of the control models and what happens to subscriptions when one side is
 * destroyed. The second test keeps one running call count through both orders: first the model
 * dies before its subscriber, then the subscriber dies before the model.
 */
#include "framework/core/ViewModels.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Vantaform;
using namespace Vantaform::ViewModel;

// Views draw these defaults before any owner has touched a field.
TEST(ViewModels, DefaultsOfThePageControls)
{
    const NSwitch modes({ "off", "hold", "loop", "once" });
    EXPECT_EQ(modes.options, (std::vector<std::string> { "off", "hold", "loop", "once" }));
    EXPECT_EQ(modes.value, 0u);
    EXPECT_EQ(modes.hitIndex, 0u);
    EXPECT_EQ(modes.fontHeight, 14.0f);
    EXPECT_TRUE(modes.enabled);
    EXPECT_FALSE(modes.innerOutline);

    const Button button;
    EXPECT_EQ(button.fontHeight, 18.0f);
    EXPECT_TRUE(button.enabled);
    EXPECT_FALSE(button.on);
    EXPECT_FALSE(button.toggle.value);
    EXPECT_EQ(button.segment, 0u);
    EXPECT_EQ(button.dim, 1.0f);

    const Slider slider;
    EXPECT_EQ(slider.minimum, 0.0f);
    EXPECT_EQ(slider.maximum, 0.0f);
    EXPECT_EQ(slider.captionFontHeight, 12u);
    EXPECT_TRUE(slider.enabled.value);
    EXPECT_FALSE(slider.touched.value.load());
    // The assertion stops the test here if no function is set, so the two calls below have one to
    // run.
    ASSERT_TRUE(slider.fnStringValue);
    EXPECT_EQ(slider.fnStringValue(0.5f), "0.500000");
    EXPECT_EQ(slider.fnStringValue(-1234.5f), "-1234.500000");

    const IndexedOptionValue list;
    EXPECT_EQ(list.selected, -1);
    EXPECT_TRUE(list.options.empty());
}

// A page's controllers may outlive a control model or die before it; both orders are clean.
TEST(ViewModels, DestroyingAModelUnsubscribesItsFunctions)
{
    int calls = 0;
    ActionFunction onDown([&] { ++calls; });
    {
        auto button = std::make_unique<Button>();
        onDown.subscribeWithoutUpdateTo(button->down);
        onDown.subscribeWithoutUpdateTo(button->toggle.action);
        button->down.perform();
        EXPECT_EQ(calls, 1);
    }
    // onDown stays usable after both actions it was subscribed to have died with the button; this
    // call raises the count from 1 to 2.
    Action later;
    onDown.subscribeWithoutUpdateTo(later);
    later.perform();
    EXPECT_EQ(calls, 2);

    auto slider = std::make_unique<Slider>();
    {
        SubscribeWithoutUpdateToActionFunction onTouch(slider->touched.action, [&] { ++calls; });
        // This raises the count to 3. The subscription ends with the inner scope, so the later
        // set(false) must leave it there.
        slider->touched.set(true);
    }
    slider->touched.set(false);
    EXPECT_EQ(calls, 3);
}
