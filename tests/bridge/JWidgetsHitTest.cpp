// Hits on the control views: delivered through the bridge component where a mouse can
// produce them, straight through the view's hit functions where it cannot (NaN, huge values).

#include "framework/juce/JCommonWidgets.h"

#include "tests/bridge/JBridgeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Vantaform::ActionFunction;
using Vantaform::Hit;
using Vantaform::VantaformComponent;
namespace VM = Vantaform::ViewModel;
namespace V = Vantaform::View;

// The index -1 as an unsigned number. It stands for a hit in the first segment's width to the left
// of the switch.
constexpr std::uint64_t maxIndex = std::numeric_limits<std::uint64_t>::max();

// Keeps JUCE running for the length of one test.
class WidgetsHit : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
};

// A bridge component over a view, laid out at a size of its own.
std::unique_ptr<VantaformComponent> mirror(Vantaform::ViewBase& view, int w, int h)
{
    // The component works on the caller's view, so the view has to live longer. The tests declare
    // the component after the view, which destroys it first.
    auto c = std::make_unique<VantaformComponent>(&view);
    c->setBounds(0, 0, w, h);
    return c;
}

// The mouse helpers take pixels of the component and call its handlers directly. JUCE does not
// check where the point lies, so positions outside the component can be delivered too.
void press(juce::Component& c, float x, float y)
{
    c.mouseDown(BridgeTest::mouseEventAt(c, { x, y }));
}
void drag(juce::Component& c, float x, float y)
{
    c.mouseDrag(BridgeTest::mouseEventAt(c, { x, y }));
}
void release(juce::Component& c, float x, float y)
{
    c.mouseUp(BridgeTest::mouseEventAt(c, { x, y }));
}
void doubleClick(juce::Component& c, float x, float y)
{
    c.mouseDoubleClick(BridgeTest::mouseEventAt(c, { x, y }, 2));
}

// ---------------------------------------------------------------------------------------------
// Slider

struct SliderHitCase
{
    const char* name;
    // The size decides the direction of travel: wider than high is lying, anything else is
    // upright.
    int w, h;
    bool saturateTop;
    float px, py; // where the drag ends, in pixels of the component
    float expected;
};

// Upright, the position is 1 - y / height, and lying it is x / width, both clamped to 0 and 1.
// With a saturated top the upright value is also divided by 0.85, so the upper 15 percent all give
// 1. For y = 25 of 100 that is 0.75 / 0.85, about 0.88, and for y = 10 it is 0.9 / 0.85, clamped
// to 1.
TEST_F(WidgetsHit, SliderPositionFollowsTheHitClampedToItsTravel)
{
    const std::vector<SliderHitCase> cases {
        { "upright quarter from the top", 30, 100, false, 15, 25, 0.75f },
        { "upright, saturated top", 30, 100, true, 15, 25, 0.75f / 0.85f },
        { "upright, inside the saturated band", 30, 100, true, 15, 10, 1.0f },
        { "upright, below the slider", 30, 100, false, 15, 170, 0.0f },
        { "upright, above the slider", 30, 100, false, 15, -30, 1.0f },
        { "upright uses y only", 30, 100, false, -400, 60, 0.4f },
        { "lying, right of the slider", 100, 30, false, 140, 15, 1.0f },
        { "lying, left of the slider", 100, 30, false, -20, 15, 0.0f },
        { "lying uses x only", 100, 30, false, 30, -400, 0.3f },
        { "square counts as upright", 40, 40, false, 0, 10, 0.75f },
    };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE(tc.name);
        VM::Slider model;
        model.saturateTop = tc.saturateTop;
        V::Slider view(model);
        auto c = mirror(view, tc.w, tc.h);

        // The press lands in the middle and the drag then goes to the tested point, which may lie
        // outside. The slider stays touched until the release.
        press(*c, static_cast<float>(tc.w) / 2, static_cast<float>(tc.h) / 2);
        EXPECT_TRUE(model.touched.get());
        drag(*c, tc.px, tc.py);
        EXPECT_NEAR(model.position, tc.expected, 1e-5f);
        EXPECT_TRUE(model.touched.get());
        release(*c, tc.px, tc.py);
        EXPECT_FALSE(model.touched.get());
    }
}

TEST_F(WidgetsHit, SliderHitWritesPositionThenAnnouncesItThenTouches)
{
    VM::Slider model;
    V::Slider view(model);
    auto c = mirror(view, 30, 100);

    std::vector<std::string> log;
    // The position is read while the action runs. The logged 0.5 therefore proves that the model
    // was written before it was announced.
    ActionFunction onPosition([&] { log.push_back("positionChanged " + std::to_string(model.position)); });
    ActionFunction onAfter([&] { log.push_back("afterHit"); });
    ActionFunction onTouched([&] { log.push_back(model.touched.get() ? "touched" : "released"); });
    onPosition.subscribeWithoutUpdateTo(model.positionChanged);
    onAfter.subscribeWithoutUpdateTo(model.afterHit);
    onTouched.subscribeWithoutUpdateTo(model.touched.action);

    press(*c, 15, 50);
    release(*c, 15, 50);
    // Subscribers to `positionChanged` and `afterHit` run before `touched` turns true. The release
    // adds one entry only and announces no further position.
    EXPECT_EQ(log, (std::vector<std::string> { "positionChanged 0.500000", "afterHit", "touched", "released" }));
}

struct SliderDoubleCase
{
    const char* name;
    float minimum, maximum, defaultValue;
    float expected;
};

TEST_F(WidgetsHit, SliderDoubleHitReturnsToTheDefault)
{
    const std::vector<SliderDoubleCase> cases {
        { "positive range", 0.0f, 10.0f, 2.5f, 0.25f },
        { "range around zero", -1.0f, 1.0f, 0.0f, 0.5f },
        { "reversed range", 1.0f, 0.0f, 0.25f, 0.75f },
        // No range: the position stays rather than becoming a non-number.
        { "empty range keeps the position", 3.0f, 3.0f, 3.0f, 0.9f },
    };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE(tc.name);
        VM::Slider model;
        model.minimum = tc.minimum;
        model.maximum = tc.maximum;
        model.defaultValue = tc.defaultValue;
        // A start that none of the computed defaults equal, so an unchanged position shows.
        model.position = 0.9f;
        V::Slider view(model);
        auto c = mirror(view, 30, 100);

        int afterHits = 0;
        ActionFunction onAfter([&] { ++afterHits; });
        onAfter.subscribeWithoutUpdateTo(model.afterHit);

        // The outcome depends on the model's range and not on where the hit lies. A double hit
        // also does not count as touching.
        view.onHitDouble(Hit {});
        EXPECT_FLOAT_EQ(model.position, tc.expected);
        EXPECT_EQ(afterHits, 1);
        EXPECT_FALSE(model.touched.get());
    }
}

TEST_F(WidgetsHit, DisabledSliderIgnoresHitsButAReleaseStillClearsTouched)
{
    VM::Slider model;
    // The values are chosen so that every ignored gesture would show: the press would give 0.9,
    // the drag 0.1 and the double click 1.
    model.minimum = 0.0f;
    model.maximum = 1.0f;
    model.defaultValue = 1.0f;
    model.position = 0.3f;
    // Touched is set before the slider is disabled, as when that happens in the middle of a drag.
    model.touched.set(true);
    model.enabled.set(false);
    V::Slider view(model);
    auto c = mirror(view, 30, 100);

    int announced = 0;
    ActionFunction count([&] { ++announced; });
    // One function listens to both actions, so the count rises for either of them.
    count.subscribeWithoutUpdateTo(model.positionChanged);
    count.subscribeWithoutUpdateTo(model.afterHit);

    press(*c, 15, 10);
    drag(*c, 15, 90);
    doubleClick(*c, 15, 90);
    EXPECT_FLOAT_EQ(model.position, 0.3f);
    EXPECT_EQ(announced, 0);
    EXPECT_TRUE(model.touched.get());

    release(*c, 15, 90);
    // Without this exception for the release, a slider disabled during a drag would stay touched.
    EXPECT_FALSE(model.touched.get());
}

TEST_F(WidgetsHit, SliderHitWithoutAPositionMovesNothing)
{
    VM::Slider model;
    model.position = 0.4f;
    V::Slider view(model);

    // The view is called without a component. Comparisons with a non-number are false, so clamping
    // alone might let it through to the model.
    Hit hit;
    hit.x = std::nanf("");
    hit.y = std::nanf("");
    view.onHitDown(hit);
    EXPECT_FLOAT_EQ(model.position, 0.4f);
    EXPECT_FALSE(model.touched.get());
}

// ---------------------------------------------------------------------------------------------
// NSwitch

struct SwitchPressCase
{
    const char* name;
    float pressX, releaseX; // pixels of a 200-wide, four-option switch
    std::uint64_t atDown, atUp;
};

// Each of the four segments is 50 pixels wide and the index is x / 50 rounded down, not clamped to
// the options. So 460 gives 9 and -60 gives -1.2, hence -2, which is `maxIndex - 1` as an unsigned
// number. In the same way -5000 gives -100, or `maxIndex - 99`.
TEST_F(WidgetsHit, NSwitchHitIndexIsTheSegmentUnderTheHitUnclamped)
{
    const std::vector<SwitchPressCase> cases {
        { "inside one segment", 98, 98, 1, 1 },
        { "first and last pixel", 0, 199, 0, 3 },
        { "release at the right edge", 150, 200, 3, 4 },
        { "release far right", 10, 460, 0, 9 },
        { "release just left of the switch", 10, -1, 0, maxIndex },
        { "release a segment and a bit left", 10, -60, 0, maxIndex - 1 },
        { "release far left", 10, -5000, 0, maxIndex - 99 },
    };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE(tc.name);
        VM::NSwitch model({ "off", "hold", "loop", "once" });
        V::NSwitch view(model);
        auto c = mirror(view, 200, 30);

        // Empty until the action is performed, so a missing action cannot pass for index 0. The
        // functions read the index during the action, which shows that it is written first.
        std::optional<std::uint64_t> seenAtDown, seenAtUp;
        ActionFunction onDown([&] { seenAtDown = model.hitIndex; });
        ActionFunction onUp([&] { seenAtUp = model.hitIndex; });
        onDown.subscribeWithoutUpdateTo(model.down);
        onUp.subscribeWithoutUpdateTo(model.up);

        press(*c, tc.pressX, 15);
        release(*c, tc.releaseX, 15);
        EXPECT_EQ(seenAtDown, tc.atDown);
        EXPECT_EQ(seenAtUp, tc.atUp);
        EXPECT_EQ(model.value, 0u) << "the view leaves the value to its owner";
    }
}

struct SwitchRawHitCase
{
    const char* name;
    float x;
    std::uint64_t expected;
};

// Here x is a fraction of the width: 0.999 times 4 options is 3.996, so index 3. Converting a
// float that does not fit an integer is undefined in C++, so huge values are limited to the signed
// 64-bit range first. Its lower end has the bits of 1 << 63 when read as unsigned. A non-number
// gives the same index as -1.
TEST_F(WidgetsHit, NSwitchHitIndexOfPositionsNoMouseGivesIsStillDefined)
{
    const std::vector<SwitchRawHitCase> cases {
        { "exactly one", 1.0f, 4 },
        { "just below one", 0.999f, 3 },
        { "not a number", std::nanf(""), maxIndex },
        { "huge", 1e30f, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) },
        { "huge negative", -1e30f, std::uint64_t { 1 } << 63 },
        { "minus infinity", -std::numeric_limits<float>::infinity(), std::uint64_t { 1 } << 63 },
    };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE(tc.name);
        VM::NSwitch model({ "a", "b", "c", "d" });
        V::NSwitch view(model);
        Hit hit;
        hit.x = tc.x;
        view.onHitDown(hit);
        EXPECT_EQ(model.hitIndex, tc.expected);
    }
}

TEST_F(WidgetsHit, NSwitchWithoutOptionsKeepsItsIndexAndDoubleHitIsForwarded)
{
    VM::NSwitch model;
    // With no options there are no segments to compute an index from. The marker 7 shows that
    // neither the press nor the release writes one.
    model.hitIndex = 7;
    V::NSwitch view(model);
    auto c = mirror(view, 100, 30);

    int doubles = 0;
    ActionFunction onDouble([&] { ++doubles; });
    onDouble.subscribeWithoutUpdateTo(model.doubleHit);

    press(*c, 50, 15);
    release(*c, 50, 15);
    EXPECT_EQ(model.hitIndex, 7u);
    doubleClick(*c, 50, 15);
    EXPECT_EQ(doubles, 1);
}

TEST_F(WidgetsHit, NSwitchAppliesTheModelsEnabledFlagOnEnabledChanged)
{
    VM::NSwitch model({ "a", "b" });
    V::NSwitch view(model);
    auto c = mirror(view, 100, 30);
    ASSERT_TRUE(view.isEnabled());

    model.enabled = false;
    // The flag is a plain value, so the view takes it over when this action is performed.
    model.enabledChanged.perform();
    EXPECT_FALSE(view.isEnabled());
    // Both start as true, so a false afterwards must come from the component.
    bool clicks = true, childClicks = true;
    c->getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks) << "the bridge stops clicks of a disabled switch";

    model.enabled = true;
    model.enabledChanged.perform();
    EXPECT_TRUE(view.isEnabled());
}

// ---------------------------------------------------------------------------------------------
// TextSwitch and Button

TEST_F(WidgetsHit, TextSwitchTellsWhichHalfWasHit)
{
    // The right half begins just above 0.5, so the exact middle counts as left. Hits outside the
    // switch belong to the side they lie on.
    const std::vector<std::pair<float, bool>> cases {
        { 0.25f, false }, { 0.5f, false }, { 0.51f, true }, { -0.3f, false }, { 1.4f, true },
    };
    for (const auto& [x, right] : cases)
    {
        SCOPED_TRACE(x);
        VM::TextSwitch model;
        V::TextSwitch view(model);
        std::optional<bool> atDown, atUp;
        ActionFunction onDown([&] { atDown = model.hitRight; });
        ActionFunction onUp([&] { atUp = model.hitRight; });
        onDown.subscribeWithoutUpdateTo(model.down);
        onUp.subscribeWithoutUpdateTo(model.up);

        Hit hit;
        hit.x = x;
        // Set to the wrong half before each hit, so a value left over from earlier cannot pass the
        // check.
        model.hitRight = !right;
        view.onHitDown(hit);
        EXPECT_EQ(atDown, right);
        model.hitRight = !right;
        view.onHitUp(hit);
        EXPECT_EQ(atUp, right);
        EXPECT_FALSE(model.on) << "the owner decides";
    }
}

TEST_F(WidgetsHit, ButtonPerformsDownAndUpOnlyWhileEnabled)
{
    for (const bool enabled : { true, false })
    {
        SCOPED_TRACE(enabled);
        VM::Button model;
        model.enabled = enabled;
        V::Button view(model);
        auto c = mirror(view, 80, 30);

        int downs = 0, ups = 0;
        ActionFunction onDown([&] { ++downs; });
        ActionFunction onUp([&] { ++ups; });
        onDown.subscribeWithoutUpdateTo(model.down);
        onUp.subscribeWithoutUpdateTo(model.up);

        press(*c, 40, 15);
        EXPECT_EQ(downs, enabled ? 1 : 0);
        EXPECT_EQ(ups, 0);
        release(*c, 40, 15);
        EXPECT_EQ(ups, enabled ? 1 : 0);
        // The view only reports the press. Neither `on` nor the toggle is changed by it, whether
        // the button is enabled or not.
        EXPECT_FALSE(model.on);
        EXPECT_FALSE(model.toggle.value);
    }
}

// ---------------------------------------------------------------------------------------------
// IndexedOptionValue

struct OptionList
{
    // The model is filled before the view is built and the view is then laid out at 200 by 300, so
    // rows and viewport exist when the constructor ends.
    explicit OptionList(std::uint64_t rowHeight = 30)
    {
        model.options = { "one", "two", "three" };
        model.rowHeight = rowHeight;
        model.captionHeight = 20;
        view = std::make_unique<V::IndexedOptionValue>(model);
        outer = mirror(*view, 200, 300);
        // Null if the viewport shows anything else, so the tests check it before they send hits.
        contents = dynamic_cast<VantaformComponent*>(view->viewport.getViewedComponent());
    }

    // The declaration order matters: members are destroyed from the bottom up, so the component
    // goes before its view and the view before its model.
    VM::IndexedOptionValue model;
    std::unique_ptr<V::IndexedOptionValue> view;
    std::unique_ptr<VantaformComponent> outer;
    VantaformComponent* contents = nullptr;
};

TEST_F(WidgetsHit, OptionListLaysItsRowsOutInTheViewport)
{
    OptionList list;
    ASSERT_NE(list.contents, nullptr);
    EXPECT_EQ(&list.contents->getView(), &list.view->contents);
    EXPECT_EQ(list.view->viewport.getParentComponent(), list.outer.get());

    const auto frame = list.view->contents.getFrame();
    EXPECT_FLOAT_EQ(frame.width, 198.0f);
    EXPECT_FLOAT_EQ(frame.height, 110.0f) << "three rows of 30 plus the caption height";
    // The viewport starts 25 pixels down and ends at 290, which leaves 10 free at the bottom. It
    // is 2 pixels narrower than the component.
    EXPECT_EQ(list.view->viewport.getBounds(), juce::Rectangle<int>(0, 25, 198, 265));
    EXPECT_EQ(list.contents->getHeight(), 110);
}

struct OptionHitCase
{
    const char* name;
    std::uint64_t rowHeight;
    float y; // pixels from the contents' top
    // Index of the selected row, or -1 when no row was hit.
    std::int64_t expected;
};

// The row is y divided by the row height, rounded down: 45 / 30 gives row 1. At 95 the result is
// 3, one past the last of three rows, so nothing is selected although the contents are 110 high.
// At -10 rounding towards zero would wrongly select the first row. A row height of zero has to be
// caught before dividing.
TEST_F(WidgetsHit, OptionListSelectsTheRowUnderAHitAndAlwaysAnnouncesTheChoice)
{
    const std::vector<OptionHitCase> cases {
        { "first row", 30, 5, 0 },
        { "second row", 30, 45, 1 },
        { "last row", 30, 85, 2 },
        { "below the last row", 30, 95, -1 },
        { "just above the first row", 30, -10, -1 },
        { "far above", 30, -100, -1 },
        { "rows without height", 0, 45, -1 },
    };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE(tc.name);
        OptionList list(tc.rowHeight);
        ASSERT_NE(list.contents, nullptr);

        // Filled in by `chosen`, so it also proves that the action is performed when the hit
        // selects nothing.
        std::optional<std::int64_t> atChosen;
        ActionFunction onChosen([&] { atChosen = list.model.selected; });
        onChosen.subscribeWithoutUpdateTo(list.model.chosen);

        press(*list.contents, 20, tc.y);
        EXPECT_EQ(atChosen, tc.expected);
        EXPECT_EQ(list.model.selected, tc.expected);
    }
}

TEST_F(WidgetsHit, OptionListFollowsNewOptionsAlsoWhenAnnouncedFromAnotherThread)
{
    OptionList list;
    list.model.options = { "a", "b", "c", "d", "e" };
    list.model.optionsChanged.perform();
    // Five rows of 30 plus the caption height of 20. The single option announced below makes it
    // 50.
    EXPECT_FLOAT_EQ(list.view->contents.getFrame().height, 170.0f);

    list.model.options = { "a" };
    std::thread([&] { list.model.optionsChanged.perform(); }).join();
    // The layout waits for the message thread.
    EXPECT_FLOAT_EQ(list.view->contents.getFrame().height, 170.0f);
    EXPECT_TRUE(BridgeTest::pumpUntil([&] { return list.view->contents.getFrame().height == 50.0f; }));
}

// ---------------------------------------------------------------------------------------------
// Repaint wiring: which model action makes which view ask for a repaint, and that a destroyed
// view leaves nothing subscribed.

struct WiringCase
{
    const char* name;
    // Builds a model and a view, hands back the view and the model's action to perform.
    std::function<void(std::unique_ptr<Vantaform::ViewBase>&, std::shared_ptr<void>&, Vantaform::Action*&)> build;
};

// Packs a pair of model and view types into a `WiringCase`. `pick` names the action under test,
// and the optional `prepare` fills the model before the view is built on it.
template <typename Model, typename View>
WiringCase wiring(const char* name, std::function<Vantaform::Action&(Model&)> pick,
                  std::function<void(Model&)> prepare = {})
{
    return { name, [pick, prepare](auto& view, auto& keep, Vantaform::Action*& action) {
                auto model = std::make_shared<Model>();
                if (prepare)
                    prepare(*model);
                view = std::make_unique<View>(*model);
                // Points into the model, so it is valid only as long as `keep` holds it.
                action = &pick(*model);
                keep = model;
            } };
}

TEST_F(WidgetsHit, ModelActionsAskTheirViewToRepaint)
{
    const std::vector<WiringCase> cases {
        wiring<VM::Label, V::Label>(
            "label update", [](auto& m) -> auto& { return m.update; }),
        wiring<VM::Button, V::Button>(
            "button valueChanged", [](auto& m) -> auto& { return m.valueChanged; }),
        wiring<VM::Button, V::Button>(
            "button toggle", [](auto& m) -> auto& { return m.toggle.action; }),
        wiring<VM::Button, V::Button>(
            "button enabledChanged", [](auto& m) -> auto& { return m.enabledChanged; }),
        wiring<VM::Slider, V::Slider>(
            "slider update", [](auto& m) -> auto& { return m.update; }),
        wiring<VM::Slider, V::Slider>(
            "slider enabled", [](auto& m) -> auto& { return m.enabled.action; }),
        wiring<VM::NSwitch, V::NSwitch>(
            "switch valueChanged", [](auto& m) -> auto& { return m.valueChanged; },
            [](auto& m) {
                m.options = { "a", "b" };
            }),
        wiring<VM::TextSwitch, V::TextSwitch>(
            "text switch valueChanged", [](auto& m) -> auto& { return m.valueChanged; }),
        wiring<VM::IndexedOptionValue, V::IndexedOptionValue>(
            "option list optionsChanged", [](auto& m) -> auto& { return m.optionsChanged; }),
    };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE(tc.name);
        std::unique_ptr<Vantaform::ViewBase> view;
        std::shared_ptr<void> model;
        Vantaform::Action* action = nullptr;
        tc.build(view, model, action);

        int repaints = 0;
        // Takes the repaint request straight from the view, so no component is needed.
        view->setOnDataChanged([&] { ++repaints; });
        action->perform();
        EXPECT_EQ(repaints, 1);

        // The view is destroyed by hand while its model is alive. Left to the end of the scope,
        // the model would go first, because locals are destroyed in reverse order.
        view.reset();
        EXPECT_EQ(action->subscriberCount(), 0u) << "a destroyed view must not stay subscribed";
        // Performed once more with the view gone: nothing may be called any longer.
        action->perform();
    }
}

TEST_F(WidgetsHit, RepaintRequestedFromAWorkerThreadReachesTheComponent)
{
    VM::Slider model;
    V::Slider view(model);
    auto c = mirror(view, 30, 100);
    c->setVisible(true);
    std::atomic<int> repaints { 0 };
    // The component takes ownership of the counter, hence the bare `new`.
    c->setCachedComponentImage(new BridgeTest::RepaintCounter(repaints));
    // Setting up the component may cause repaints of its own. They are run off and the count is
    // cleared, so that only the worker's request is counted.
    BridgeTest::pump();
    repaints = 0;

    std::thread([&] {
        model.position = 0.8f;
        model.update.perform();
    }).join();
    EXPECT_TRUE(BridgeTest::pumpUntil([&] { return repaints.load() > 0; }));
}

// ---------------------------------------------------------------------------------------------
// LED

TEST_F(WidgetsHit, LedBlinkLightsAndFadesOverOneFifteenthOfASecond)
{
    Vantaform::AnimationController controller(Vantaform::AnimationController::Ticking::Manual);
    // Time moves only through `tick` in manual mode, so the test picks every moment itself.
    // Without `init` the controller would keep no animation, as the last test shows.
    controller.init();
    VM::LED model;
    V::LED view(model, controller);
    int relayouts = 0;
    view.onResized = [&] { ++relayouts; };

    // The light goes to full brightness at once, before any tick.
    model.blink.perform();
    EXPECT_FLOAT_EQ(model.brightness, 1.0f);
    EXPECT_EQ(controller.animationCount(), 1u);

    struct Step
    {
        double now;
        float brightness;
    };
    // The blink started at the controller's time 0 and lasts 150 ms.
    const std::vector<Step> steps { { 0, 0.0f }, { 37.5, 0.70710677f }, { 75, 1.0f }, { 150, 0.0f }, { 151, 0.0f } };
    for (std::size_t i = 0; i < steps.size(); ++i)
    {
        SCOPED_TRACE(steps[i].now);
        controller.tick(steps[i].now);
        EXPECT_NEAR(model.brightness, steps[i].brightness, 1e-5f);
        // Each tick causes one relayout, the one at 151 ms included. After that the animation has
        // left the controller.
        EXPECT_EQ(relayouts, static_cast<int>(i + 1));
    }
    EXPECT_EQ(controller.animationCount(), 0u) << "finished after its final step";
}

TEST_F(WidgetsHit, LedBlinkDuringABlinkStartsItAgain)
{
    Vantaform::AnimationController controller(Vantaform::AnimationController::Ticking::Manual);
    controller.init();
    VM::LED model;
    V::LED view(model, controller);

    model.blink.perform();
    controller.tick(0);
    controller.tick(75);
    // The new blink starts at the time of the latest tick, 75 ms, and so ends at 225 ms. It
    // replaces the old one, otherwise two animations would write the same brightness.
    model.blink.perform();
    EXPECT_FLOAT_EQ(model.brightness, 1.0f);
    EXPECT_EQ(controller.animationCount(), 1u) << "the old blink is gone";

    // At 150 ms the old blink would be dark; the new one, started at 75 ms, is at its peak.
    controller.tick(150);
    EXPECT_NEAR(model.brightness, 1.0f, 1e-5f);
    controller.tick(225);
    EXPECT_NEAR(model.brightness, 0.0f, 1e-5f);
}

TEST_F(WidgetsHit, LedBlinkWithoutRunningAnimationsStaysLitAndAGoneViewStopsItsBlink)
{
    Vantaform::AnimationController controller(Vantaform::AnimationController::Ticking::Manual);
    VM::LED model;
    {
        V::LED view(model, controller);
        // The controller is not initialised yet, so no animation is kept and nothing dims the
        // light again.
        model.blink.perform();
        EXPECT_FLOAT_EQ(model.brightness, 1.0f);
        EXPECT_EQ(controller.animationCount(), 0u);

        controller.init();
        model.blink.perform();
        EXPECT_EQ(controller.animationCount(), 1u);
    }
    // The view has gone out of scope in mid-blink. It must take its animation and its subscription
    // with it, because the controller and the model live on.
    EXPECT_EQ(controller.animationCount(), 0u);
    EXPECT_EQ(model.blink.subscriberCount(), 0u);
    // Neither the tick nor the blink may reach the destroyed view.
    controller.tick(10);
    model.blink.perform();
}

} // namespace
