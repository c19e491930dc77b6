/*
 * Checks that a VantaformComponent mirrors a tree of views as JUCE components, from child order,
 * bounds and visibility to mouse input, painting and repaints. A typical test builds probe views,
 * attaches a component to the top one, then changes a view or calls a mouse handler and compares
 * bounds, counters and recorded events. The test thread acts as JUCE's message thread, so changes
 * made on it are expected at once. Changes made on a worker thread are expected only after the
 * test pumps the message queue.
 */
#include "framework/core/Layout.h"
#include "framework/juce/JVantaformComponent.h"

#include "tests/bridge/JBridgeTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Vantaform;
using BridgeTest::mouseEventAt;
using BridgeTest::pump;
using BridgeTest::pumpUntil;

namespace
{

// A drawing view that records what the bridge does with it.
struct ProbeView : ViewBase
{
    // Installs the JUCE side (init and paint) and the view's own callbacks. The lambdas capture
    // this, so a probe must stay at its address and outlive the components over it, which is why
    // the tests declare probes first.
    ProbeView()
    {
        JUCEImplementation impl;
        impl.fnInit = [this](juce::Component& c) {
            ++inits;
            initComponent = &c;
        };
        impl.fnPaint = [this](juce::Component&, juce::Graphics&) { ++paints; };
        installJUCEImplementation(*this, impl);

        // Recorded without a hit, so last keeps its earlier value. The press, drag and release
        // checks expect this entry before the hit's own entry.
        onViewChanged = [this] { events.push_back("changed"); };
        onHitDown = [this](const Hit& h) { record("down", h); };
        onHitChange = [this](const Hit& h) { record("change", h); };
        onHitUp = [this](const Hit& h) { record("up", h); };
        onHitDouble = [this](const Hit& h) { record("double", h); };
        onHitEnter = [this](const Hit& h) { record("enter", h); };
        onHitLeave = [this](const Hit& h) { record("leave", h); };
    }

    void record(const char* what, const Hit& h)
    {
        events.push_back(what);
        last = h;
    }

    // Goes up once for each component built for this view, so a view that is added a second time
    // reads 2.
    int inits = 0;
    int paints = 0;
    juce::Component* initComponent = nullptr;
    std::vector<std::string> events;
    Hit last;
};

// Bounds are relative to the parent component, not to the root. The streamed text adds a readable
// rectangle to a failure.
void expectBounds(const juce::Component& c, int x, int y, int w, int h)
{
    EXPECT_EQ(c.getBounds(), juce::Rectangle<int>(x, y, w, h)) << c.getBounds().toString();
}

// The float comparison allows a few units in the last place, so a quotient such as -4 / 40 matches
// -0.1f despite rounding.
void expectHit(const Hit& h, float x, float y, std::uint64_t id, float startX, float startY)
{
    EXPECT_FLOAT_EQ(h.x, x);
    EXPECT_FLOAT_EQ(h.y, y);
    EXPECT_EQ(h.id, id);
    EXPECT_FLOAT_EQ(h.startX, startX);
    EXPECT_FLOAT_EQ(h.startY, startY);
}

// Whether the component and all its parents are visible (isShowing needs a window).
bool visibleChain(const juce::Component* c)
{
    for (; c != nullptr; c = c->getParentComponent())
        if (!c->isVisible())
            return false;
    // A null argument also ends up here and counts as visible, so callers check the pointer first.
    return true;
}

// Starts JUCE for each test and makes the test thread its message thread. As a fixture member, gui
// outlives the locals of the test body, so components are destroyed while JUCE is still running.
class BridgeComponentTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
};

} // namespace

TEST_F(BridgeComponentTest, MirrorsLayoutChildrenInOrderWithTruncatedBounds)
{
    HorizontalLayoutView layout;
    ProbeView a, b, c;
    LayoutElement::Build(layout).withView(a).setValue(LayoutValue::Ratio(1));
    LayoutElement::Build(layout).withView(b).setValue(LayoutValue::Ratio(1));
    LayoutElement::Build(layout).withView(c).setValue(LayoutValue::Ratio(1));

    VantaformComponent root(&layout);
    root.setBounds(0, 0, 100, 40);

    ASSERT_EQ(root.getNumChildComponents(), 3);
    const std::vector<ProbeView*> views { &a, &b, &c };
    // Equal ratios split 100 into thirds: offsets 0, 33.3 and 66.7, widths 33.3. Position and
    // width are cut separately, so the last child starts at 66, not 67, and ends at 99, leaving
    // one pixel column uncovered.
    const int xs[] = { 0, 33, 66 };
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        ProbeView& v = *views[static_cast<std::size_t>(i)];
        auto* child = root.getChildFor(v);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(root.getChildComponent(i), child);
        expectBounds(*child, xs[i], 0, 33, 40);
        // The view's frame follows the whole-pixel component bounds.
        const Frame f = v.getFrame();
        EXPECT_EQ(f.x, static_cast<float>(xs[i]));
        EXPECT_EQ(f.width, 33.0f);
        EXPECT_EQ(v.inits, 1);
        EXPECT_EQ(v.initComponent, child);
    }
    // Resizing the root component must also reach the layout view's frame, since the children are
    // arranged from it.
    const Frame rootFrame = layout.getFrame();
    EXPECT_EQ(rootFrame.width, 100.0f);
    EXPECT_EQ(rootFrame.height, 40.0f);
}

TEST_F(BridgeComponentTest, ViewFrameIsTruncatedTowardZero)
{
    struct Case
    {
        Frame frame;
        juce::Rectangle<int> expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The second case tells truncation from rounding down: -3.7 becomes -3, not -4. The first
    // shows that the width is cut by itself: 50.99 gives 50, although the right edge at 61.89
    // would allow 51. A NaN width becomes 0.
    const Case cases[] = {
        { { 10.9f, 20.2f, 50.99f, 30.5f }, { 10, 20, 50, 30 } },
        { { -3.7f, -0.5f, 12.0f, 7.9f }, { -3, 0, 12, 7 } },
        { { 0.0f, 0.0f, nan, 5.5f }, { 0, 0, 0, 5 } },
    };

    ProbeView v;
    VantaformComponent comp(&v);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected.toString());
        v.setFrame(c.frame);
        EXPECT_EQ(comp.getBounds(), c.expected);
        // The whole-pixel bounds are written back to the view, so it reports x as 10 after being
        // given 10.9.
        const Frame f = v.getFrame();
        EXPECT_EQ(f.x, static_cast<float>(c.expected.getX()));
        EXPECT_EQ(f.y, static_cast<float>(c.expected.getY()));
        EXPECT_EQ(f.width, static_cast<float>(c.expected.getWidth()));
        EXPECT_EQ(f.height, static_cast<float>(c.expected.getHeight()));
    }
}

TEST_F(BridgeComponentTest, ViewWithoutJuceImplementationDrawsNothingAndRunsNoInit)
{
    VerticalLayoutView layout;
    ProbeView child;
    LayoutElement::Build(layout).withView(child).setValue(LayoutValue {});
    VantaformComponent root(&layout);
    root.setBounds(0, 0, 20, 20);

    BridgeTest::paintToImage(root);
    EXPECT_EQ(child.inits, 1);
    // The layout has no paint function; the child's is called through the component tree.
    EXPECT_GE(child.paints, 1);
    // Attaching a component leaves the implementation slot of a view that brought none as it was.
    EXPECT_TRUE(layout.implementation.holds<void*>());
}

TEST_F(BridgeComponentTest, SubViewsAddedAndRemovedOnTheMessageThread)
{
    ProbeView parent, a, b, never, offThread;
    VantaformComponent root(&parent);

    // The root component already exists here, so each add has to build the child component on the
    // spot, without pumping.
    parent.addSubViewBase(a);
    parent.addSubViewBase(b);
    ASSERT_EQ(root.getNumChildComponents(), 2);
    // Do not use this pointer after a is added again below, because the child it names is replaced
    // then.
    auto* firstA = root.getChildFor(a);
    ASSERT_NE(firstA, nullptr);

    // Adding again replaces the child and puts the new one last.
    parent.addSubViewBase(a);
    EXPECT_EQ(root.getNumChildComponents(), 2);
    EXPECT_EQ(a.inits, 2);
    EXPECT_EQ(root.getChildComponent(0), root.getChildFor(b));
    EXPECT_EQ(root.getChildComponent(1), root.getChildFor(a));
    EXPECT_EQ(a.initComponent, root.getChildFor(a));

    // Removing a view that was never added changes nothing.
    parent.removeSubViewBase(never);
    EXPECT_EQ(root.getNumChildComponents(), 2);

    parent.removeSubViewBase(a);
    EXPECT_EQ(root.getNumChildComponents(), 1);
    EXPECT_EQ(root.getChildFor(a), nullptr);

    // Off the message thread nothing is built.
    std::thread([&] { parent.addSubViewBase(offThread); }).join();
    // Pumping gives a posted build the chance to run, so the checks below show that the add was
    // dropped and not merely delayed.
    pump();
    EXPECT_EQ(root.getChildFor(offThread), nullptr);
    EXPECT_EQ(offThread.inits, 0);
    EXPECT_EQ(root.getNumChildComponents(), 1);

    parent.removeAllSubviewBases();
    EXPECT_EQ(root.getNumChildComponents(), 0);
}

TEST_F(BridgeComponentTest, VisibilityAndClickInterceptionFollowTheView)
{
    ProbeView root, panel, knob;
    panel.addSubViewBase(knob);
    root.addSubViewBase(panel);
    VantaformComponent comp(&root);
    // In root coordinates the panel covers 10 to 90 and the knob 10 to 50 on both axes. So (20,
    // 20) lies on the knob, while (60, 60) lies on the panel beside it.
    root.setFrame({ 0, 0, 200, 100 });
    panel.setFrame({ 10, 10, 80, 80 });
    knob.setFrame({ 0, 0, 40, 40 });

    auto* panelComp = comp.getChildFor(panel);
    ASSERT_NE(panelComp, nullptr);
    auto* knobComp = panelComp->getChildFor(knob);
    ASSERT_NE(knobComp, nullptr);
    EXPECT_EQ(comp.getComponentAt(20, 20), knobComp);

    struct Case
    {
        const char* name;
        std::function<void(bool)> set;
    };
    const Case cases[] = {
        { "disabled", [&](bool on) { panel.setEnabled(!on); } },
        { "ignoring hits", [&](bool on) { panel.setIgnoringHit(on); } },
        { "hidden", [&](bool on) { panel.setVisible(!on); } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.set(true);
        // Neither the panel nor the knob inside it takes the click; it falls to the root.
        EXPECT_EQ(comp.getComponentAt(20, 20), &comp);
        EXPECT_EQ(comp.getComponentAt(60, 60), &comp);
        // Undoing the change shows that clicks come back, and lets the next case start from the
        // same state.
        c.set(false);
        EXPECT_EQ(comp.getComponentAt(20, 20), knobComp);
    }

    panel.setVisible(false);
    EXPECT_FALSE(panelComp->isVisible());
    // The knob was not hidden itself; only its parent was, which is why the whole chain is
    // examined.
    EXPECT_FALSE(visibleChain(knobComp));
    panel.setEnabled(false);
    // Both start as true so that a false result must have been written by the call.
    bool self = true, children = true;
    panelComp->getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);
}

TEST_F(BridgeComponentTest, HiddenViewAddedLaterGetsAHiddenComponent)
{
    ProbeView root, hidden;
    VantaformComponent comp(&root);
    // Hidden before it has a component, so the flag must be read when the child is built, not only
    // when it changes.
    hidden.setVisible(false);
    root.addSubViewBase(hidden);
    auto* child = comp.getChildFor(hidden);
    ASSERT_NE(child, nullptr);
    EXPECT_FALSE(child->isVisible());
}

TEST_F(BridgeComponentTest, MouseInputBecomesHits)
{
    ProbeView v;
    VantaformComponent comp(&v);
    v.setFrame({ 0, 0, 100, 40 });

    // Positions are divided by the component's size: (50, 20) in 100 by 40 gives 0.5 and 0.5. The
    // press also fixes the start point that later events carry.
    comp.mouseDown(mouseEventAt(comp, { 50, 20 }));
    EXPECT_EQ(v.events, (std::vector<std::string> { "changed", "down" }));
    expectHit(v.last, 0.5f, 0.5f, 1, 0.5f, 0.5f);
    ASSERT_TRUE(v.hasHit(1));

    // A drag that leaves the component: unclamped, start kept, the held hit follows.
    v.events.clear();
    comp.mouseDrag(mouseEventAt(comp, { 150, -4 }));
    EXPECT_EQ(v.events, (std::vector<std::string> { "changed", "change" }));
    // 150 / 100 is 1.5 and -4 / 40 is -0.1. The hit held by the view must carry the same values as
    // the one passed to the callback.
    expectHit(v.last, 1.5f, -0.1f, 1, 0.5f, 0.5f);
    expectHit(v.getMutableHit(1), 1.5f, -0.1f, 1, 0.5f, 0.5f);

    v.events.clear();
    comp.mouseUp(mouseEventAt(comp, { -10, 60 }));
    EXPECT_EQ(v.events, (std::vector<std::string> { "changed", "up" }));
    expectHit(v.last, -0.1f, 1.5f, 1, 0.5f, 0.5f);
    EXPECT_FALSE(v.isHit());

    // Without a held press, drag and release are ignored.
    v.events.clear();
    comp.mouseDrag(mouseEventAt(comp, { 10, 10 }));
    comp.mouseUp(mouseEventAt(comp, { 10, 10 }));
    EXPECT_TRUE(v.events.empty());

    // A double click sent alone reports only itself: no "changed" entry, a start point left at 0,
    // and no hit held afterwards.
    comp.mouseDoubleClick(mouseEventAt(comp, { 25, 10 }, 2));
    EXPECT_EQ(v.events, (std::vector<std::string> { "double" }));
    expectHit(v.last, 0.25f, 0.25f, 1, 0.0f, 0.0f);
    EXPECT_FALSE(v.isHit());
}

TEST_F(BridgeComponentTest, HoverSetsTheFlagOnly)
{
    ProbeView v;
    VantaformComponent comp(&v);
    v.setFrame({ 0, 0, 10, 10 });
    std::atomic<int> repaints { 0 };
    comp.setCachedComponentImage(new BridgeTest::RepaintCounter(repaints));
    // Installing a cached image makes JUCE repaint the component, so counting restarts here.
    repaints = 0;

    comp.mouseEnter(mouseEventAt(comp, { 5, 5 }));
    EXPECT_TRUE(v.getHover());
    comp.mouseExit(mouseEventAt(comp, { 15, 5 }));
    EXPECT_FALSE(v.getHover());
    // The probe does listen for enter and leave, so an empty list shows that hovering calls
    // neither.
    EXPECT_TRUE(v.events.empty());
    EXPECT_EQ(repaints.load(), 0);
}

TEST_F(BridgeComponentTest, PaintCallsTheViewsPaintFunction)
{
    struct Painted : ViewBase
    {
        Painted()
        {
            JUCEImplementation impl;
            impl.fnPaint = [](juce::Component& c, juce::Graphics& g) {
                g.setColour(juce::Colours::red);
                g.fillRect(c.getLocalBounds().removeFromLeft(c.getWidth() / 2));
            };
            installJUCEImplementation(*this, impl);
        }
    } v;
    VantaformComponent comp(&v);
    v.setFrame({ 0, 0, 20, 10 });
    const juce::Image image = BridgeTest::paintToImage(comp);
    // The fill covers the left half, x from 0 to 9. Pixel 2 is therefore red, and pixel 17 keeps
    // the transparent background.
    EXPECT_EQ(image.getPixelAt(2, 5), juce::Colours::red);
    EXPECT_EQ(image.getPixelAt(17, 5).getAlpha(), 0);
}

TEST_F(BridgeComponentTest, RepaintRequestsFromAWorkerArePostedOneEach)
{
    ProbeView v;
    VantaformComponent comp(&v);
    v.setFrame({ 0, 0, 10, 10 });
    std::atomic<int> repaints { 0 };
    comp.setCachedComponentImage(new BridgeTest::RepaintCounter(repaints));
    repaints = 0;

    std::thread([&] {
        for (int i = 0; i < 3; ++i)
            v.dataChanged();
    }).join();
    // The worker has finished, but nothing has pumped the queue yet, so its three requests are
    // still waiting.
    EXPECT_EQ(repaints.load(), 0);
    EXPECT_TRUE(pumpUntil([&] { return repaints.load() >= 3; }));
    // The wait above ends as soon as the count reaches three; pumping on would reveal a fourth
    // repaint.
    pump(50);
    EXPECT_EQ(repaints.load(), 3);

    // On the message thread the repaint happens at once.
    v.dataChanged();
    EXPECT_EQ(repaints.load(), 4);
}

TEST_F(BridgeComponentTest, RequestWhilePostedRepaintRunsIsDropped)
{
    ProbeView v;
    VantaformComponent comp(&v);
    v.setFrame({ 0, 0, 10, 10 });
    std::atomic<int> repaints { 0 };
    bool armed = false;
    // The hook runs inside the repaint itself, which lets the test place a second request exactly
    // while the first is being carried out.
    comp.setCachedComponentImage(new BridgeTest::RepaintCounter(repaints, [&] {
        if (!armed)
            return;
        // Disarmed first, so another repaint could not start another worker.
        armed = false;
        // Joining keeps the request within the running repaint. It also means that dataChanged
        // must not wait for the message thread, which is blocked here, or the test would hang.
        std::thread([&] { v.dataChanged(); }).join();
    }));
    repaints = 0;

    std::thread([&] { v.dataChanged(); }).join();
    // Arming after the worker is in time, because its repaint cannot run before the pump below.
    armed = true;
    EXPECT_TRUE(pumpUntil([&] { return repaints.load() >= 1; }));
    pump(50);
    // Proves that the hook ran. Without this, a count of one could also mean that no second
    // request was made.
    EXPECT_FALSE(armed);
    EXPECT_EQ(repaints.load(), 1);
}

TEST_F(BridgeComponentTest, StateChangesFromAWorkerApplyOnTheMessageThread)
{
    ProbeView v;
    VantaformComponent comp(&v);
    std::thread([&] {
        v.setFrame({ 5.0f, 6.0f, 70.5f, 30.0f });
        v.setEnabled(false);
    }).join();
    // Still without a size: the worker's frame has not been applied, even though the thread has
    // ended.
    EXPECT_EQ(comp.getWidth(), 0);
    EXPECT_TRUE(pumpUntil([&] { return comp.getWidth() == 70; }));
    // The wait above watches only the width, so this pump lets the worker's other change, the
    // disabling, arrive as well.
    pump();
    expectBounds(comp, 5, 6, 70, 30);
    bool self = true, children = true;
    comp.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);

    std::thread([&] { v.setVisible(false); }).join();
    EXPECT_TRUE(pumpUntil([&] { return !comp.isVisible(); }));
}

// Work that a worker posts while the window closes must find the component gone and do
// nothing (this is the use-after-free that the sanitizer tree catches).
TEST_F(BridgeComponentTest, WorkPostedForADestroyedComponentDoesNothing)
{
    ProbeView v, child;
    v.addSubViewBase(child);
    auto comp = std::make_unique<VantaformComponent>(&v);
    v.setFrame({ 0, 0, 50, 50 });

    std::thread([&] {
        v.dataChanged();
        v.setFrame({ 1, 2, 30, 40 });
        child.dataChanged();
        child.setVisible(false);
    }).join();
    // Nothing has pumped since the worker ended, so its requests are still queued when the
    // component dies and come up in the pump below.
    comp.reset();
    pump(50);

    // The view keeps the dead component's functions; calling them is harmless anywhere.
    std::thread([&] {
        v.dataChanged();
        v.setFrame({ 3, 3, 3, 3 });
    }).join();
    v.dataChanged();
    v.setFrame({ 0, 0, 60, 20 });
    pump(50);

    // A new component takes over the same view.
    VantaformComponent again(&v);
    v.setFrame({ 0, 0, 64, 32 });
    expectBounds(again, 0, 0, 64, 32);
    ASSERT_NE(again.getChildFor(child), nullptr);
}

// Layout on a worker while components over the same views come and go: the installed
// functions are swapped and called under the views' locks.
TEST_F(BridgeComponentTest, WorkerLayoutWhileComponentsComeAndGo)
{
    VerticalLayoutView layout;
    ProbeView a, b;
    LayoutElement::Build(layout).withView(a).setValue(LayoutValue::Ratio(1));
    LayoutElement::Build(layout).withView(b).setValue(LayoutValue::Pixels(10));

    constexpr int workerRounds = 2000;
    std::atomic<bool> done { false };
    std::thread worker([&] {
        for (int i = 0; i < workerRounds; ++i)
        {
            // The height runs from 50 to 149 and starts over, so each round sets a different frame
            // from the last and the children are laid out anew.
            layout.setFrame({ 0, 0, 40, 50.0f + static_cast<float>(i % 100) });
            a.dataChanged();
            b.setVisible(true);
        }
        done = true;
    });

    while (!done.load())
    {
        auto comp = std::make_unique<VantaformComponent>(&layout);
        // Pumping both before and after the reset lets posted work run against a live component as
        // well as a destroyed one.
        pump(1);
        comp.reset();
        pump(1);
    }
    // Join before posting the marker; otherwise the worker could still queue work behind it.
    worker.join();
    // Drain what the worker posted: the queue runs in order, so the marker comes last.
    std::atomic<bool> drained { false };
    juce::MessageManager::callAsync([&] { drained = true; });
    EXPECT_TRUE(pumpUntil([&] { return drained.load(); }));

    VantaformComponent comp(&layout);
    layout.setFrame({ 0, 0, 40, 100 });
    auto* childA = comp.getChildFor(a);
    ASSERT_NE(childA, nullptr);
    // The fixed 10 pixels of b come off the height of 100, which leaves 90 for a, the only child
    // sized by ratio.
    expectBounds(*childA, 0, 0, 40, 90);
}
