// The XY pad view: hits into touch values, the coalesced updates from other threads, and what
// one paint puts into an image.

#include "app/ui/JXYView.h"
#include "app/engine/ProcessingThread.h"
#include "framework/juce/JColorScheme.h"
#include "framework/juce/JVantaformComponent.h"

#include "tests/bridge/JBridgeTestSupport.h"
#include "tests/support/ActionCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using orvalund::ViewModel::XYView;
using PadView = orvalund::View::XYView;

juce::Colour scheme(std::size_t k)
{
    return Vantaform::ColorScheme::instance().colors[k];
}

int distance(juce::Colour a, juce::Colour b)
{
    return std::abs(int(a.getRed()) - int(b.getRed())) + std::abs(int(a.getGreen()) - int(b.getGreen())) +
           std::abs(int(a.getBlue()) - int(b.getBlue()));
}

::testing::AssertionResult near(juce::Colour actual, juce::Colour expected, int tolerance = 6)
{
    if (distance(actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toDisplayString(true) << " is not "
                                         << expected.toDisplayString(true);
}

// How far a row's (or a column's) pixels lie from the background, summed.
int inkOfColumn(const juce::Image& image, int x, int y0, int y1, juce::Colour background)
{
    int ink = 0;
    for (int y = y0; y < y1; ++y)
        ink += distance(image.getPixelAt(x, y), background);
    return ink;
}

// Both leave out the three pixels along the edges, where the frame is.
int mostInkedColumn(const juce::Image& image, int y, juce::Colour background)
{
    int best = -1;
    int bestInk = 0;
    for (int x = 3; x < image.getWidth() - 3; ++x)
        if (const int ink = distance(image.getPixelAt(x, y), background); ink > bestInk)
        {
            best = x;
            bestInk = ink;
        }
    return best;
}

int mostInkedRow(const juce::Image& image, int x, juce::Colour background, int from = 3, int to = -1)
{
    int best = -1;
    int bestInk = 0;
    for (int y = std::max(from, 3); y < std::min(to < 0 ? image.getHeight() : to, image.getHeight() - 3); ++y)
        if (const int ink = distance(image.getPixelAt(x, y), background); ink > bestInk)
        {
            best = y;
            bestInk = ink;
        }
    return best;
}

// What a component is asked to repaint while `work` runs; the component paints as usual
// again afterwards.
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    struct Areas
    {
        juce::RectangleList<int> areas;
        bool everything = false;
    };

    static Areas during(juce::Component& c, const std::function<void()>& work)
    {
        Areas result;
        auto* recorder = new RepaintRecorder(result);
        c.setCachedComponentImage(recorder);
        // Installing it repaints everything.
        result = {};
        work();
        c.setCachedComponentImage(nullptr);
        return result;
    }

    explicit RepaintRecorder(Areas& a) : target(a) {}
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        target.everything = true;
        return true;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        target.areas.add(area);
        return true;
    }
    void releaseResources() override {}

private:
    Areas& target;
};

// The pad's frame and the scheme as the root view sets it, one pad view with its bridge
// component, and the view model it draws.
class PadFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto& s = Vantaform::ColorScheme::instance();
        s.useEmbeddedFont();
        s.colors[1] = juce::Colour::fromString("0xff358389");
        s.colors[0] = juce::Colour::fromString("0xFF202020");
        make(200, 100);
    }

    void TearDown() override
    {
        component.reset();
        view.reset();
        BridgeTest::pump(5);
    }

    void make(int width, int height)
    {
        component.reset();
        view = std::make_unique<PadView>(model);
        component = std::make_unique<Vantaform::VantaformComponent>(view.get());
        component->setSize(width, height);
        component->setVisible(true);
    }

    juce::Image paint(juce::Colour background)
    {
        view->_updateAllGeometry(*component);
        return BridgeTest::paintToImage(*component, background);
    }

    // The text as the pad draws a label, alone on the background.
    juce::Image label(const juce::String& text, juce::Rectangle<int> box, float fontHeight, juce::Colour colour,
                      int lines, juce::Colour background)
    {
        juce::Image image(juce::Image::ARGB, component->getWidth(), component->getHeight(), true);
        juce::Graphics g(image);
        g.fillAll(background);
        g.setColour(colour);
        g.setFont(Vantaform::ColorScheme::instance().font(fontHeight));
        g.drawFittedText(text, box, juce::Justification::topLeft, lines, 1.0f);
        return image;
    }

    // Pixel by pixel over a region.
    static ::testing::AssertionResult sameRegion(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> r)
    {
        int differing = 0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                if (distance(a.getPixelAt(x, y), b.getPixelAt(x, y)) > 6)
                    ++differing;
        if (differing == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << differing << " pixels differ in " << r.toString();
    }

    // What a component paints over the background at a display scale; only in `only` and over
    // `over` when given.
    static juce::Image paintAt(juce::Component& c, float scale, juce::Colour background,
                               const juce::RectangleList<int>* only = nullptr, const juce::Image* over = nullptr)
    {
        juce::Image image = over != nullptr
                                ? over->createCopy()
                                : juce::Image(juce::Image::ARGB, juce::roundToInt(float(c.getWidth()) * scale),
                                              juce::roundToInt(float(c.getHeight()) * scale), true);
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        if (only != nullptr)
            g.reduceClipRegion(*only);
        g.fillAll(background);
        c.paintEntireComponent(g, false);
        return image;
    }

    // What a pad made anew over the same drawing data paints.
    juce::Image paintFresh(float scale, juce::Colour background)
    {
        PadView fresh(model);
        Vantaform::VantaformComponent freshComponent(&fresh);
        freshComponent.setSize(component->getWidth(), component->getHeight());
        return paintAt(freshComponent, scale, background);
    }

    static int differing(const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return a.getWidth() * a.getHeight();
        int count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    ++count;
        return count;
    }

    static int inkIn(const juce::Image& image, juce::Rectangle<int> r, juce::Colour background)
    {
        int ink = 0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                ink += distance(image.getPixelAt(x, y), background);
        return ink;
    }

    void setLayers(std::size_t layers, std::size_t scenes)
    {
        std::lock_guard<std::mutex> lock(model.layersMutex);
        model.layers.clear();
        for (std::size_t n = 0; n < layers; ++n)
        {
            auto entry = std::make_unique<XYView::LayerData>();
            for (std::size_t i = 0; i < scenes; ++i)
                entry->scenes.push_back(std::make_unique<Vantaform::AutomationVisualisationData>());
            model.layers.push_back(std::move(entry));
        }
    }

    // Fills a scene's 128 points from f(k / 127).
    void setPoints(std::size_t layer, std::size_t scene, const std::function<std::pair<float, float>(float)>& f)
    {
        std::lock_guard<std::mutex> lock(model.layersMutex);
        auto& data = *model.layers.at(layer)->scenes.at(scene);
        std::lock_guard<std::mutex> dataLock(data.mutex);
        for (std::size_t k = 0; k < data.points.size(); ++k)
            data.points[k] = f(static_cast<float>(k) / 127.0f);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    XYView model;
    std::unique_ptr<PadView> view;
    std::unique_ptr<Vantaform::VantaformComponent> component;
};

// ---------------------------------------------------------------------------------------------
// Hits

Vantaform::Hit hitAt(float x, float y, float startX, float startY)
{
    Vantaform::Hit hit;
    hit.x = x;
    hit.y = y;
    hit.id = 1;
    hit.startX = startX;
    hit.startY = startY;
    return hit;
}

TEST_F(PadFixture, HitsBecomeTouchValuesWithYUpAndClamped)
{
    std::vector<std::string> order;
    const auto record = [&](const char* name, Vantaform::Action& action) {
        return std::make_unique<Vantaform::SubscribeWithoutUpdateToActionFunction>(
            action, [&order, name] { order.emplace_back(name); });
    };
    auto fx = record("deltaX", model.deltaX.action);
    auto fy = record("deltaY", model.deltaY.action);
    auto tx = record("touchX", model.touchX.action);
    auto ty = record("touchY", model.touchY.action);
    auto th = record("touchHit", model.touchHit.action);
    bool hitStoredBeforeTouchX = false;
    Vantaform::SubscribeWithoutUpdateToActionFunction probe(model.touchX.action,
                                                            [&] { hitStoredBeforeTouchX = model.touchHit.get(); });

    model.deltaX.value = 0.3f;
    view->onHitDown(hitAt(1.2f, -0.3f, 1.2f, -0.3f));
    EXPECT_EQ(model.touchX.get(), 1.0f);
    EXPECT_EQ(model.touchY.get(), 1.0f);
    EXPECT_TRUE(model.touchHit.get());
    EXPECT_EQ(model.pressX.get(), 1.2f);
    EXPECT_EQ(model.pressY.get(), -0.3f);
    EXPECT_EQ(model.deltaX.get(), 0.0f);
    EXPECT_EQ(model.deltaY.get(), 0.0f);
    EXPECT_EQ(order, (std::vector<std::string> { "deltaX", "deltaY", "touchX", "touchY", "touchHit" }));
    EXPECT_TRUE(hitStoredBeforeTouchX);

    struct Change
    {
        float fromX, fromY, toX, toY;
        float deltaX, deltaY, touchX, touchY;
    };
    const Change changes[] = {
        { 0.5f, 0.5f, 0.5f, 0.4f, 0.0f, 0.1f, 0.5f, 0.6f },    // up is positive
        { 0.2f, 0.5f, 1.7f, 0.5f, 1.0f, 0.0f, 1.0f, 0.5f },    // across by 1.5, clamped
        { 0.9f, 0.1f, -0.4f, 1.6f, -1.0f, -1.0f, 0.0f, 0.0f }, // both clamped the other way
    };
    for (const auto& c : changes)
    {
        SCOPED_TRACE(testing::Message() << "to " << c.toX << ", " << c.toY);
        view->onHitDown(hitAt(c.fromX, c.fromY, c.fromX, c.fromY));
        order.clear();
        view->onHitChange(hitAt(c.toX, c.toY, c.fromX, c.fromY));
        EXPECT_NEAR(model.deltaX.get(), c.deltaX, 1e-6f);
        EXPECT_NEAR(model.deltaY.get(), c.deltaY, 1e-6f);
        EXPECT_NEAR(model.touchX.get(), c.touchX, 1e-6f);
        EXPECT_NEAR(model.touchY.get(), c.touchY, 1e-6f);
        EXPECT_EQ(model.pressX.get(), c.fromX) << "a change keeps the press point";
        EXPECT_EQ(order, (std::vector<std::string> { "deltaX", "deltaY", "touchX", "touchY" }));
    }

    // The next change measures from the previous change, not from the press.
    view->onHitDown(hitAt(0.5f, 0.5f, 0.5f, 0.5f));
    view->onHitChange(hitAt(0.6f, 0.5f, 0.5f, 0.5f));
    view->onHitChange(hitAt(0.65f, 0.5f, 0.5f, 0.5f));
    EXPECT_NEAR(model.deltaX.get(), 0.05f, 1e-6f);

    view->onHitUp(hitAt(0.65f, 0.5f, 0.5f, 0.5f));
    EXPECT_FALSE(model.touchHit.get());
}

// The pad is disabled while a fade runs, which may start while it is held: it then takes no
// press and no move, but the release still ends the touch, or the touch would stay held.
TEST_F(PadFixture, ADisabledPadTakesNoPressOrMoveButAReleaseEndsTheTouch)
{
    view->onHitDown(hitAt(0.25f, 0.25f, 0.25f, 0.25f));
    model.enabled.set(false);
    OvfTest::ActionCounter touches(model.touchX.action);
    OvfTest::ActionCounter hits(model.touchHit.action);
    OvfTest::ActionCounter doubles(model.doubleTap);

    view->onHitDown(hitAt(0.9f, 0.9f, 0.9f, 0.9f));
    view->onHitChange(hitAt(0.8f, 0.8f, 0.9f, 0.9f));
    EXPECT_EQ(touches.count, 0);
    EXPECT_EQ(hits.count, 0);
    EXPECT_EQ(model.touchX.get(), 0.25f);
    EXPECT_EQ(model.touchY.get(), 0.75f);
    EXPECT_TRUE(model.touchHit.get());
    EXPECT_EQ(model.pressX.get(), 0.25f);

    view->onHitUp(hitAt(0.8f, 0.8f, 0.9f, 0.9f));
    EXPECT_FALSE(model.touchHit.get());
    EXPECT_EQ(hits.count, 1);
    EXPECT_EQ(touches.count, 0) << "the release moves nothing";
    EXPECT_EQ(model.touchX.get(), 0.25f);

    // With no touch held, a release on the disabled pad announces nothing.
    view->onHitDown(hitAt(0.5f, 0.5f, 0.5f, 0.5f));
    view->onHitUp(hitAt(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(hits.count, 1);
    EXPECT_FALSE(model.touchHit.get());

    view->onHitDouble(hitAt(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(doubles.count, 1);
}

TEST_F(PadFixture, MouseOnTheBridgeComponentReachesTheTouchValues)
{
    component->mouseDown(BridgeTest::mouseEventAt(*component, { 50.0f, 25.0f }));
    EXPECT_FLOAT_EQ(model.touchX.get(), 0.25f);
    EXPECT_FLOAT_EQ(model.touchY.get(), 0.75f);
    component->mouseDrag(BridgeTest::mouseEventAt(*component, { 60.0f, 20.0f }));
    EXPECT_FLOAT_EQ(model.deltaX.get(), 0.05f);
    EXPECT_FLOAT_EQ(model.deltaY.get(), 0.05f);
    component->mouseUp(BridgeTest::mouseEventAt(*component, { 60.0f, 20.0f }));
    EXPECT_FALSE(model.touchHit.get());
}

// ---------------------------------------------------------------------------------------------
// Updates from other threads

TEST_F(PadFixture, ManyChangesFromAnotherThreadRebuildTheGeometryOnce)
{
    setLayers(2, 3);
    std::atomic<int> repaints { 0 };
    component->setCachedComponentImage(new BridgeTest::RepaintCounter(repaints));
    const auto before = view->getGeometryRebuildCount();

    std::thread writer([&] {
        for (int i = 0; i < 100; ++i)
        {
            model.displayChanged.perform();
            model.currentVisualisationChanged.perform();
        }
        model.holdModeActive.set(true);
        model.transformActive.set(true);
    });
    writer.join();
    EXPECT_EQ(view->getGeometryRebuildCount(), before) << "nothing happens on the writer's thread";

    repaints = 0;
    view->_runPendingUpdates();
    EXPECT_EQ(view->getGeometryRebuildCount(), before + 1);
    EXPECT_EQ(repaints.load(), 1);
    ASSERT_EQ(view->layerPaths.size(), 2u);
    EXPECT_EQ(view->layerPaths[1].paths.size(), 3u);

    view->_runPendingUpdates();
    EXPECT_EQ(view->getGeometryRebuildCount(), before + 1) << "the flag was taken";
    EXPECT_EQ(repaints.load(), 1);

    // Each of the three actions of the full rebuild raises the same flag.
    for (auto* action : { &model.holdModeActive.action, &model.transformActive.action, &model.displayChanged })
    {
        action->perform();
        view->_runPendingUpdates();
    }
    EXPECT_EQ(view->getGeometryRebuildCount(), before + 4);
}

// A new current motion alone: its path is built anew and only where it lay and lies now is
// repainted; the scene paths stay as they were.
TEST_F(PadFixture, TheCurrentMotionAloneRepaintsOnlyItsPath)
{
    setLayers(1, 1);
    setPoints(0, 0, [](float u) { return std::pair { 0.1f + 0.8f * u, 0.9f }; });
    view->_updateAllGeometry(*component);
    const auto sceneBounds = view->layerPaths[0].paths[0].getBounds();
    {
        std::lock_guard<std::mutex> lock(model.currentVisualisation.mutex);
        for (std::size_t k = 0; k < 128; ++k)
            model.currentVisualisation.points[k] = { static_cast<float>(k) / 127.0f, 0.5f };
    }
    model.currentVisualisationChanged.perform();
    const auto repainted = RepaintRecorder::during(*component, [&] { view->_runPendingUpdates(); });
    EXPECT_FALSE(repainted.everything);
    const auto bounds = view->currentPath.getBounds();
    EXPECT_NEAR(bounds.getWidth(), 200.0f, 1.0f);
    EXPECT_NEAR(bounds.getCentreY(), 50.0f, 1.0f);
    // The old path collapsed in the bottom-left corner, the new one across the middle.
    EXPECT_TRUE(repainted.areas.containsRectangle({ 0, 48, 200, 4 }));
    EXPECT_TRUE(repainted.areas.containsPoint(juce::Point<int> { 0, 99 }));
    EXPECT_FALSE(
        repainted.areas.intersectsRectangle(sceneBounds.getSmallestIntegerContainer().withX(40).withWidth(120)));
    EXPECT_EQ(view->layerPaths[0].paths[0].getBounds(), sceneBounds);
}

TEST_F(PadFixture, BeforeTheBridgeKnowsTheViewAnUpdateOnlyAnnouncesTheChange)
{
    PadView bare(model);
    int announced = 0;
    bare.setOnDataChanged([&] { ++announced; });
    model.displayChanged.perform();
    bare._runPendingUpdates();
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(bare.getGeometryRebuildCount(), 0u);
    EXPECT_TRUE(bare.layerPaths.empty());
}

TEST_F(PadFixture, TheDisplayRateTimerTakesPendingChanges)
{
    const auto before = view->getGeometryRebuildCount();
    std::thread([&] { model.displayChanged.perform(); }).join();
    EXPECT_TRUE(BridgeTest::pumpUntil([&] { return view->getGeometryRebuildCount() > before; }));
    BridgeTest::pump(50);
    EXPECT_EQ(view->getGeometryRebuildCount(), before + 1);
}

// The processing thread posts nothing: its raises reach the update through the view's own
// thread, as the refresh's announcement of moved layers does through the message; after the
// frames that follow a change the pad at rest runs no timer at all.
TEST_F(PadFixture, RaisesFromEveryThreadReachTheUpdateAndThePadComesToRest)
{
    setLayers(2, 1);
    std::atomic<int> repaints { 0 };
    component->setCachedComponentImage(new BridgeTest::RepaintCounter(repaints));
    // What the opening posted runs first, then its frames end.
    BridgeTest::pump(5);
    ASSERT_TRUE(BridgeTest::pumpUntil([&] { return !view->isTakingFrames(); }));

    struct Case
    {
        const char* name;
        bool processingThread;
        std::function<void()> change;
        // Whether the update took it: a rebuild, or a repaint of what moved.
        bool rebuilds;
    };
    const Case cases[] = {
        { "whole pad, in a block", true, [&] { model.displayChanged.perform(); }, true },
        { "touch, in a block", true,
          [&] {
              model.touchX.value.store(model.touchX.get() + 0.25f);
              model.touchHit.value.store(true);
              model.touchX.action.perform();
          },
          false },
        { "moved layer, from the refresh", false,
          [&] {
              {
                  std::lock_guard<std::mutex> lock(model.layersMutex);
                  model.layers[1]->hit.value.store(true);
                  model.layers[1]->x.value.store(model.layers[1]->x.get() + 0.25f);
              }
              model.layerOutputsChanged.perform();
          },
          false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        repaints = 0;
        const auto rebuilds = view->getGeometryRebuildCount();
        std::thread([&] {
            std::unique_ptr<orvalund::ProcessingThreadScope> block;
            if (c.processingThread)
                block = std::make_unique<orvalund::ProcessingThreadScope>();
            c.change();
        }).join();
        EXPECT_TRUE(BridgeTest::pumpUntil(
            [&] { return c.rebuilds ? view->getGeometryRebuildCount() > rebuilds : repaints.load() > 0; }));
        EXPECT_TRUE(BridgeTest::pumpUntil([&] { return !view->isTakingFrames(); }));
    }
}

// An output that moves once repaints its strips. The frames after it that find nothing new
// leave the message thread asleep; once the pad is at rest it is woken once more and paints
// the pad whole, so that no repainted area's edge stays rounded apart from a whole paint.
TEST_F(PadFixture, AfterAMoveThePadAtRestIsPaintedWholeAndQuietFramesWakeNothing)
{
    setLayers(2, 1);
    for (std::size_t n = 0; n < 2; ++n)
    {
        model.layers[n]->hit.value = true;
        model.layers[n]->x.value = 0.2f + 0.5f * float(n);
        model.layers[n]->y.value = 0.4f;
    }
    const auto opened = view->getFrameCount();
    model.layerOutputsChanged.perform();
    ASSERT_TRUE(BridgeTest::pumpUntil([&] { return view->getFrameCount() > opened && !view->isTakingFrames(); }));

    RepaintRecorder::Areas seen;
    component->setCachedComponentImage(new RepaintRecorder(seen));
    seen = {};
    const auto frames = view->getFrameCount();
    {
        std::lock_guard<std::mutex> lock(model.layersMutex);
        model.layers[1]->x.value.store(0.6f);
    }
    model.layerOutputsChanged.perform();
    ASSERT_TRUE(BridgeTest::pumpUntil([&] { return !seen.areas.isEmpty() || seen.everything; }));
    EXPECT_FALSE(seen.everything) << "one moved output repaints its strips";
    ASSERT_TRUE(BridgeTest::pumpUntil([&] { return !view->isTakingFrames(); }));
    EXPECT_TRUE(seen.everything) << "at rest the pad is painted whole";
    EXPECT_EQ(view->getFrameCount() - frames, 2u) << "the move's frame and the rest's";
    component->setCachedComponentImage(nullptr);
}

// Pending work and a writer still performing while the component and the view go: nothing runs
// on a destroyed view (clean under AddressSanitizer).
TEST_F(PadFixture, PendingChangesDieWithTheView)
{
    std::atomic<bool> stop { false };
    std::atomic<int> performed { 0 };
    std::thread writer([&] {
        while (!stop.load())
        {
            model.displayChanged.perform();
            model.currentVisualisationChanged.perform();
            ++performed;
            std::this_thread::yield();
        }
    });
    while (performed.load() < 10)
        std::this_thread::yield();

    // The component first, as a host closing its window does; the timer still finds the view.
    component.reset();
    BridgeTest::pump(50);
    view.reset();
    BridgeTest::pump(50);
    stop = true;
    writer.join();
    EXPECT_GE(performed.load(), 10);
    EXPECT_EQ(model.displayChanged.subscriberCount(), 0u);
    EXPECT_EQ(model.currentVisualisationChanged.subscriberCount(), 0u);
}

// The pad is painted while another thread replaces the layers as the visualisation controller
// does; the paint takes layersMutex only to read and lets the rebuild take it itself.
TEST_F(PadFixture, PaintsWhileTheLayersAreReplaced)
{
    std::atomic<bool> stop { false };
    std::thread writer([&] {
        std::size_t round = 0;
        while (!stop.load())
        {
            setLayers(1 + round % 4, 1 + round % 3);
            model.displayChanged.perform();
            ++round;
        }
    });
    for (int i = 0; i < 200; ++i)
    {
        view->_runPendingUpdates();
        BridgeTest::paintToImage(*component, scheme(0));
    }
    stop = true;
    writer.join();

    setLayers(3, 2);
    paint(scheme(0));
    ASSERT_EQ(view->layerPaths.size(), 3u);
    EXPECT_EQ(view->layerPaths[2].paths.size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Paint

TEST_F(PadFixture, TouchCrosshairPositionAndColour)
{
    const juce::Colour bg = scheme(0);
    const juce::Colour accent = scheme(1);
    model.touchHit.value = true;
    model.touchX.value = 0.2525f; // column 50
    model.touchY.value = 0.695f;  // row 30
    model.hue.value = 0.25f;

    const juce::Colour layerColour = accent.withHue(0.25f + accent.getHue());
    const juce::Colour dim = scheme(2).withAlpha(0.5f).darker(0.1f);

    auto image = paint(bg);
    EXPECT_EQ(mostInkedColumn(image, 70, bg), 50);
    EXPECT_EQ(mostInkedRow(image, 150, bg), 30);
    EXPECT_TRUE(near(image.getPixelAt(50, 70), layerColour));
    EXPECT_TRUE(near(image.getPixelAt(150, 30), layerColour));
    EXPECT_TRUE(near(image.getPixelAt(100, 0), scheme(2))) << "frame in the text colour";
    // "touch" at the bottom, right of the line.
    EXPECT_GT(inkIn(image, { 53, 88, 40, 10 }, bg), 0);
    EXPECT_EQ(inkIn(image, { 53, 2, 40, 12 }, bg), 0);

    model.holdModeActive.value = true;
    image = paint(bg);
    EXPECT_TRUE(near(image.getPixelAt(50, 70), bg.overlaidWith(dim)));

    model.transformActive.value = true;
    image = paint(bg);
    EXPECT_TRUE(near(image.getPixelAt(50, 70), bg)) << "no touch crosshair while a transform is active";
    EXPECT_TRUE(near(image.getPixelAt(100, 0), layerColour)) << "frame in the layer colour";

    model.transformActive.value = false;
    model.touchHit.value = false;
    image = paint(bg);
    EXPECT_TRUE(near(image.getPixelAt(50, 70), bg));
}

TEST_F(PadFixture, TouchValuesOutOfRangeAreClampedByThePaint)
{
    model.touchHit.value = true;
    model.touchX.value = 1.5f;
    model.touchY.value = -2.0f;
    paint(scheme(0));
    EXPECT_EQ(model.touchX.get(), 1.0f);
    EXPECT_EQ(model.touchY.get(), 0.0f);
}

TEST_F(PadFixture, LayerCrosshairsAndTheirLabels)
{
    const juce::Colour bg = scheme(0);
    const juce::Colour dim = scheme(2).withAlpha(0.5f).darker(0.1f);
    setLayers(3, 0);
    struct Case
    {
        std::size_t layer;
        bool displayLayers;
        const char* text;
    };
    for (const Case& c :
         { Case { 0, true, "main" }, Case { 2, true, "2" }, Case { 2, false, "out" }, Case { 0, false, "out" } })
    {
        SCOPED_TRACE(c.text);
        for (const auto& entry : model.layers)
            entry->hit.value = false;
        auto& entry = *model.layers[c.layer];
        entry.hit.value = true;
        entry.x.value = 0.4025f; // column 80
        entry.y.value = 0.405f;  // row 59
        model.displayLayers.value = c.displayLayers;

        const auto image = paint(bg);
        EXPECT_EQ(mostInkedColumn(image, 30, bg), 80);
        EXPECT_EQ(mostInkedRow(image, 150, bg), 59);
        EXPECT_TRUE(near(image.getPixelAt(80, 30), bg.overlaidWith(dim)));
        const juce::Rectangle<int> box(83, 2, 200, 20);
        const auto expected = label(c.text, box, 11.0f, scheme(2), 0, bg);
        EXPECT_TRUE(sameRegion(image, expected, { 83, 2, 100, 20 }));
        EXPECT_GT(inkIn(expected, { 83, 2, 100, 20 }, bg), 0);
    }

    for (const auto& entry : model.layers)
        entry->hit.value = false;
    const auto image = paint(bg);
    EXPECT_EQ(inkIn(image, { 20, 10, 160, 80 }, bg), 0) << "a layer whose Hit is 0 has no crosshair";
}

TEST_F(PadFixture, ScenePathsGoThroughTheMappedPointsAndTheSelectedOneIsWider)
{
    const juce::Colour bg = scheme(0);
    model.displayLayers.value = false;
    model.displayScenes.value = false;
    setLayers(1, 2);
    // A rising line and a flat one; y up in the data, down on the pad.
    setPoints(0, 0, [](float u) { return std::pair { 0.1f + 0.8f * u, 0.55f + 0.3f * u }; });
    setPoints(0, 1, [](float u) { return std::pair { 0.1f + 0.8f * u, 0.205f }; });

    model.selectedLayer = 0;
    model.selectedScene = 0;
    auto image = paint(bg);
    for (float u : { 0.1f, 0.5f, 0.9f })
    {
        const float x = 0.1f + 0.8f * u;
        const float y = 0.55f + 0.3f * u;
        const int px = static_cast<int>(x * 200.0f);
        // Above the flat line.
        EXPECT_NEAR(mostInkedRow(image, px, bg, 3, 60), (1.0f - y) * 100.0f, 1.0f) << u;
    }
    const int risingSelected = inkOfColumn(image, 100, 20, 40, bg);
    const int flatUnselected = inkOfColumn(image, 100, 70, 90, bg);
    EXPECT_GT(risingSelected, 0);
    EXPECT_GT(flatUnselected, 0);

    model.selectedScene = 1;
    image = paint(bg);
    const int risingUnselected = inkOfColumn(image, 100, 20, 40, bg);
    const int flatSelected = inkOfColumn(image, 100, 70, 90, bg);
    // Outlines of a 0.5 wide segment: 1.5 against 1.0 pixels of ink.
    EXPECT_GT(risingSelected * 10, risingUnselected * 13);
    EXPECT_GT(flatSelected * 10, flatUnselected * 13);
    EXPECT_EQ(inkOfColumn(image, 100, 3, 15, bg), 0);
}

// Scene data rewritten and announced with the current motion, and a new size, show at the
// next paint, selected scene or not.
TEST_F(PadFixture, RewrittenSceneDataAndANewSizeShowAtTheNextPaint)
{
    const juce::Colour bg = scheme(0);
    model.displayLayers.value = false;
    model.displayScenes.value = false;
    setLayers(2, 2);
    model.selectedLayer = 1;
    model.selectedScene = 1;
    const auto flatAt = [](float y) { return [y](float u) { return std::pair { 0.1f + 0.8f * u, y }; }; };
    setPoints(0, 1, flatAt(0.705f)); // row 29
    setPoints(1, 1, flatAt(0.305f)); // row 69, the selected scene
    auto image = paint(bg);
    EXPECT_EQ(mostInkedRow(image, 100, bg, 3, 50), 29);
    EXPECT_EQ(mostInkedRow(image, 100, bg, 50, 97), 69);

    // Rewritten as the visualisation controller does, which then announces the current motion.
    setPoints(0, 1, flatAt(0.605f)); // row 39
    setPoints(1, 1, flatAt(0.205f)); // row 79
    model.currentVisualisationChanged.perform();
    view->_runPendingUpdates();
    image = BridgeTest::paintToImage(*component, bg);
    EXPECT_EQ(mostInkedRow(image, 100, bg, 3, 50), 39);
    EXPECT_EQ(inkOfColumn(image, 100, 27, 32, bg), 0) << "the old path is gone";
    EXPECT_EQ(mostInkedRow(image, 100, bg, 50, 97), 79);

    component->setSize(200, 200);
    image = BridgeTest::paintToImage(*component, bg);
    // Both lines now lie on a pixel border: either row beside it.
    EXPECT_NEAR(mostInkedRow(image, 100, bg, 3, 100), 78.5, 0.5);
    EXPECT_NEAR(mostInkedRow(image, 100, bg, 100, 197), 158.5, 0.5);
}

// The pad repaints only the areas that changed, over what it showed before. Those areas
// painted over the picture before give, pixel for pixel, the picture a whole paint gives, at
// 1x and at 2x: after the touch moved, a playback step (the outputs and the current motion
// moved), a recording into an unselected and into the selected scene, a layer's output
// stopping and a motion's path changing; a new size paints as a new pad does.
TEST_F(PadFixture, RepaintedAreasOverThePictureBeforeGiveTheWholeNewPicture)
{
    make(320, 160);
    const juce::Colour bg = scheme(0);
    setLayers(3, 3);
    const auto figure = [](float cx, float cy, float r) {
        return [=](float u) {
            const float t = 6.2831853f * u;
            return std::pair { cx + r * std::sin(t), cy + 0.8f * r * std::sin(2.0f * t) };
        };
    };
    for (std::size_t n = 0; n < 3; ++n)
        for (std::size_t i = 0; i < 3; ++i)
            setPoints(n, i, figure(0.2f + 0.3f * float(i), 0.25f + 0.25f * float(n), 0.12f));
    for (std::size_t n = 0; n < 3; ++n)
    {
        model.layers[n]->hit.value = true;
        model.layers[n]->x.value = 0.15f + 0.3f * float(n);
        model.layers[n]->y.value = 0.3f + 0.2f * float(n);
    }
    model.selectedLayer = 1;
    model.selectedScene = 1;
    {
        std::lock_guard<std::mutex> lock(model.currentLayerDataMutex);
        auto entry = std::make_unique<XYView::CurrentLayerData>();
        entry->name = "move";
        for (std::size_t k = 0; k < 128; ++k)
            entry->visualisation.points[k] = figure(0.5f, 0.5f, 0.3f)(float(k) / 127.0f);
        model.currentLayerData.push_back(std::move(entry));
    }
    const auto setCurrent = [&](float cx) {
        std::lock_guard<std::mutex> lock(model.currentVisualisation.mutex);
        for (std::size_t k = 0; k < 128; ++k)
            model.currentVisualisation.points[k] = figure(cx, 0.6f, 0.1f)(float(k) / 127.0f);
    };
    setCurrent(0.4f);
    model.touchHit.value = true;
    model.touchX.value = 0.3f;
    model.touchY.value = 0.3f;
    view->_updateAllGeometry(*component);

    // Where a repainted area begins or ends inside a run of equally covered pixels, JUCE
    // blends the pixel there on its own and may round it one level apart from the run that a
    // whole paint draws: that, at an area's side, is the only difference allowed.
    const auto differingBeyondRounding = [](const juce::Image& a, const juce::Image& b,
                                            const juce::RectangleList<int>& areas, float scale) {
        int count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt(x, y);
                const auto q = b.getPixelAt(x, y);
                if (p == q)
                    continue;
                const bool oneLevel = std::abs(int(p.getRed()) - int(q.getRed())) <= 1 &&
                                      std::abs(int(p.getGreen()) - int(q.getGreen())) <= 1 &&
                                      std::abs(int(p.getBlue()) - int(q.getBlue())) <= 1;
                const bool atAnEdge = std::any_of(areas.begin(), areas.end(), [&](const auto& r) {
                    const auto edge = r.toFloat() * scale;
                    const bool inRows = float(y) >= edge.getY() && float(y) < edge.getBottom();
                    return inRows && (std::abs(float(x) - edge.getX()) <= scale ||
                                      std::abs(float(x) + 1.0f - edge.getRight()) <= scale);
                });
                if (!(oneLevel && atAnEdge))
                    ++count;
            }
        return count;
    };

    struct Step
    {
        const char* what;
        std::function<void(float)> change; // by a shift, so that the second round changes again
    };
    const Step steps[] = {
        { "the touch moves",
          [&](float d) {
              model.touchX.set(0.55f + d);
              model.touchY.set(0.7f - d);
          } },
        { "a playback step",
          [&](float d) {
              model.layers[0]->x.value = 0.2f + d;
              model.layers[2]->y.value = 0.65f - d;
              setCurrent(0.45f + d);
              model.currentVisualisationChanged.perform();
          } },
        { "an unselected scene recorded",
          [&](float d) {
              setPoints(2, 0, figure(0.3f + d, 0.8f, 0.1f));
              model.currentVisualisationChanged.perform();
          } },
        { "the selected scene recorded",
          [&](float d) {
              setPoints(1, 1, figure(0.6f - d, 0.45f, 0.15f));
              model.currentVisualisationChanged.perform();
          } },
        { "an output stops and the touch ends",
          [&](float d) {
              model.layers[1]->hit.value = d != 0.0f;
              model.touchHit.set(false);
          } },
        { "a motion's path changes",
          [&](float d) {
              {
                  std::lock_guard<std::mutex> lock(model.currentLayerDataMutex);
                  auto& data = model.currentLayerData[0]->visualisation;
                  std::lock_guard<std::mutex> dataLock(data.mutex);
                  for (std::size_t k = 0; k < 128; ++k)
                      data.points[k] = figure(0.55f + d, 0.45f, 0.25f)(float(k) / 127.0f);
              }
              model.displayChanged.perform();
          } },
    };
    for (const float scale : { 1.0f, 2.0f })
        for (const auto& step : steps)
        {
            SCOPED_TRACE(testing::Message() << step.what << " at " << scale << "x");
            model.touchHit.set(true);
            view->_runPendingUpdates();
            const auto before = paintAt(*component, scale, bg);
            step.change(scale == 1.0f ? 0.0f : 0.05f);
            const auto repainted = RepaintRecorder::during(*component, [&] { view->_runPendingUpdates(); });
            EXPECT_FALSE(repainted.everything);
            EXPECT_FALSE(repainted.areas.isEmpty());
            EXPECT_FALSE(repainted.areas.containsRectangle(component->getLocalBounds())) << "only what changed";
            const auto patched = paintAt(*component, scale, bg, &repainted.areas, &before);
            const auto whole = paintAt(*component, scale, bg);
            EXPECT_EQ(differingBeyondRounding(patched, whole, repainted.areas, scale), 0);
            EXPECT_GT(differing(before, whole), 0) << "the step changes the picture";
        }

    // A new size: the pad paints as one made at that size.
    component->setSize(400, 200);
    EXPECT_EQ(differing(paintAt(*component, 1.0f, bg), paintFresh(1.0f, bg)), 0);
}

// The strokes above the crosshairs are drawn from images kept from paint to paint, and the
// scenes that are not selected from one more. After each change, at rest, a whole paint of the
// pad that kept them is, pixel for pixel, what a pad made anew paints, at 1x and at 2x in turn.
TEST_F(PadFixture, KeptStrokeImagesPaintWhatANewPadPaints)
{
    make(320, 160);
    const juce::Colour bg = scheme(0);
    const auto figure = [](float cx, float cy, float r) {
        return [=](float u) {
            const float t = 6.2831853f * u;
            return std::pair { cx + r * std::sin(t), cy + 0.8f * r * std::sin(2.0f * t) };
        };
    };
    const auto setMotion = [&](std::size_t count, float r) {
        std::lock_guard<std::mutex> lock(model.currentLayerDataMutex);
        model.currentLayerData.resize(count);
        for (auto& entry : model.currentLayerData)
        {
            if (entry == nullptr)
                entry = std::make_unique<XYView::CurrentLayerData>();
            entry->name = "move";
            for (std::size_t k = 0; k < 128; ++k)
                entry->visualisation.points[k] = figure(0.5f, 0.5f, r)(float(k) / 127.0f);
        }
    };
    const auto setCurrent = [&](float cx, float r) {
        std::lock_guard<std::mutex> lock(model.currentVisualisation.mutex);
        for (std::size_t k = 0; k < 128; ++k)
            model.currentVisualisation.points[k] = figure(cx, 0.55f, r)(float(k) / 127.0f);
    };
    setLayers(2, 2);
    for (std::size_t n = 0; n < 2; ++n)
        for (std::size_t i = 0; i < 2; ++i)
            setPoints(n, i, figure(0.3f + 0.4f * float(i), 0.3f + 0.4f * float(n), 0.15f));
    model.layers[0]->hit.value = true;
    model.layers[0]->x.value = 0.3f;
    model.layers[0]->y.value = 0.4f;
    model.touchHit.value = true;
    model.touchX.value = 0.6f;
    model.touchY.value = 0.5f;
    model.selectedLayer = 1;
    model.selectedScene = 0;
    setMotion(1, 0.3f);
    setCurrent(0.45f, 0.25f);
    model.displayChanged.perform();

    struct Step
    {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        { "as made", [] {} },
        { "a playback step",
          [&] {
              model.layers[0]->x.value = 0.35f;
              model.touchX.set(0.65f);
          } },
        { "the current motion shrinks",
          [&] {
              setCurrent(0.5f, 0.05f);
              model.currentVisualisationChanged.perform();
          } },
        { "the current motion grows past the pad",
          [&] {
              setCurrent(0.5f, 0.6f);
              model.currentVisualisationChanged.perform();
          } },
        { "the hue changes", [&] { model.hue.set(0.3f); } },
        { "another scene is selected",
          [&] {
              model.selectedScene = 1;
              model.displayChanged.perform();
          } },
        { "the selected scene is recorded",
          [&] {
              setPoints(1, 1, figure(0.6f, 0.6f, 0.1f));
              model.currentVisualisationChanged.perform();
          } },
        { "a second motion comes",
          [&] {
              setMotion(2, 0.2f);
              model.displayChanged.perform();
          } },
        { "the motions go",
          [&] {
              setMotion(0, 0.2f);
              model.displayChanged.perform();
          } },
        { "a transform is active", [&] { model.transformActive.set(true); } },
        { "a new size", [&] { component->setSize(250, 130); } },
    };
    for (const auto& step : steps)
    {
        step.change();
        view->_runPendingUpdates();
        for (const float scale : { 1.0f, 2.0f, 1.0f })
        {
            SCOPED_TRACE(testing::Message() << step.what << " at " << scale << "x");
            EXPECT_EQ(differing(paintAt(*component, scale, bg), paintFresh(scale, bg)), 0);
        }
    }
}

// Of the main view's layouts one is shown; the pads of the others take their flags and do
// nothing else. Shown again, a pad's first paint shows the drawing data as they are then.
TEST_F(PadFixture, AHiddenPadDoesNothingUntilShown)
{
    const juce::Colour bg = scheme(0);
    juce::Component layout;
    layout.setSize(200, 100);
    layout.addAndMakeVisible(*component);
    setLayers(1, 1);
    setPoints(0, 0, [](float u) { return std::pair { 0.1f + 0.8f * u, 0.3f }; });
    model.layers[0]->hit.value = true;
    paint(bg);

    layout.setVisible(false);
    const auto before = view->getGeometryRebuildCount();
    setPoints(0, 0, [](float u) { return std::pair { 0.1f + 0.8f * u, 0.6f }; });
    model.layers[0]->x.value = 0.7f;
    model.touchHit.set(true);
    model.currentVisualisationChanged.perform();
    model.displayChanged.perform();
    const auto hidden = RepaintRecorder::during(*component, [&] { view->_runPendingUpdates(); });
    EXPECT_EQ(view->getGeometryRebuildCount(), before) << "no copy of the drawing data";
    EXPECT_FALSE(hidden.everything);
    EXPECT_TRUE(hidden.areas.isEmpty());
    BridgeTest::pump();
    EXPECT_FALSE(view->isTakingFrames()) << "a hidden pad runs no display timer";
    EXPECT_EQ(view->getGeometryRebuildCount(), before);

    layout.setVisible(true);
    const auto shown = BridgeTest::paintToImage(*component, bg);
    EXPECT_EQ(view->getGeometryRebuildCount(), before + 1);
    EXPECT_EQ(differing(shown, paintFresh(1.0f, bg)), 0);
    const auto next = RepaintRecorder::during(*component, [&] { view->_runPendingUpdates(); });
    EXPECT_FALSE(next.everything);
    EXPECT_TRUE(next.areas.isEmpty()) << "the paint took what changed";
}

// A window opened over a loaded project: the drawing data exist before the pad, and nothing
// announces them again. The first paint already shows the scenes and the crosshairs, as a
// full rebuild would.
TEST_F(PadFixture, APadOpenedOverExistingDrawingDataShowsItFromTheFirstPaint)
{
    const juce::Colour bg = scheme(0);
    setLayers(2, 1);
    setPoints(1, 0, [](float u) { return std::pair { 0.1f + 0.8f * u, 0.305f }; }); // row 69
    model.layers[0]->hit.value = true;
    model.layers[0]->x.value = 0.4025f; // column 80
    model.layers[0]->y.value = 0.805f;  // row 19
    make(200, 100);

    const auto first = BridgeTest::paintToImage(*component, bg);
    EXPECT_EQ(mostInkedRow(first, 100, bg, 50, 97), 69) << "the scene path";
    EXPECT_EQ(mostInkedColumn(first, 40, bg), 80) << "the layer crosshair";
    EXPECT_GT(inkIn(first, { 20, 69, 60, 20 }, bg), 0) << "the scene label";

    const auto rebuilt = paint(bg);
    EXPECT_TRUE(sameRegion(first, rebuilt, first.getBounds()));
}

// On a display at twice the scale the scenes that are not selected are as sharp as the
// selected one: a flat 0.5 wide path on a pixel border covers two whole physical rows.
TEST_F(PadFixture, UnselectedScenesStayCrispOnAScaledDisplay)
{
    const juce::Colour bg = scheme(0);
    const juce::Colour dim = scheme(2).withAlpha(0.5f).darker(0.1f);
    model.displayLayers.value = false;
    model.displayScenes.value = false;
    setLayers(1, 2);
    setPoints(0, 0, [](float u) { return std::pair { 0.1f + 0.8f * u, 0.7f }; }); // y 30
    setPoints(0, 1, [](float u) { return std::pair { 0.1f + 0.8f * u, 0.2f }; }); // y 80
    model.selectedLayer = 0;
    model.selectedScene = 1;
    view->_updateAllGeometry(*component);

    juce::Image image(juce::Image::ARGB, 400, 200, true);
    {
        juce::Graphics g(image);
        g.fillAll(bg);
        g.addTransform(juce::AffineTransform::scale(2.0f));
        component->paintEntireComponent(g, false);
    }
    for (const int x : { 100, 200, 300 })
    {
        SCOPED_TRACE(x);
        EXPECT_TRUE(near(image.getPixelAt(x, 58), bg));
        EXPECT_TRUE(near(image.getPixelAt(x, 59), bg.overlaidWith(dim)));
        EXPECT_TRUE(near(image.getPixelAt(x, 60), bg.overlaidWith(dim)));
        EXPECT_TRUE(near(image.getPixelAt(x, 61), bg));
    }
}

TEST_F(PadFixture, SceneLabelsFollowBothDisplaySwitches)
{
    make(320, 160);
    const juce::Colour bg = scheme(0);
    const juce::Colour dim = scheme(2).withAlpha(0.5f).darker(0.1f);
    setLayers(3, 4);
    // Layer 2, scene 3 starts at (0.1, 0.9) and runs straight down; layer 0, scene 0 starts at
    // (0.55, 0.5). Every other scene lies collapsed in the bottom-left corner.
    setPoints(2, 3, [](float u) { return std::pair { 0.1f, 0.9f - 0.8f * u }; });
    setPoints(0, 0, [](float u) { return std::pair { 0.55f, 0.5f - 0.4f * u }; });
    model.selectedLayer = 1;

    struct Case
    {
        bool scenes;
        bool layers;
        const char* layer2scene3;
        const char* layer0scene0;
    };
    const Case cases[] = {
        { true, true, "scene: 4\nlayer: 3", "scene: main\nlayer: main" },
        { false, true, "layer: 3", "layer: main" },
        { true, false, "scene: 4\n", "scene: main\n" },
        { false, false, "", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "scenes " << c.scenes << ", layers " << c.layers);
        model.displayScenes.value = c.scenes;
        model.displayLayers.value = c.layers;
        const auto image = paint(bg);

        const juce::Rectangle<int> box2(32, 16, 200, 16);
        const auto expected2 = label(c.layer2scene3, box2, 10.0f, dim, 2, bg);
        EXPECT_TRUE(sameRegion(image, expected2, { 36, 16, 120, 16 }));

        const juce::Rectangle<int> box0(176, 80, 200, 16);
        const auto expected0 = label(c.layer0scene0, box0, 10.0f, dim, 2, bg);
        EXPECT_TRUE(sameRegion(image, expected0, { 180, 80, 120, 16 }));

        EXPECT_EQ(inkIn(expected2, { 36, 16, 120, 16 }, bg) > 0, c.scenes || c.layers);
    }
}

TEST_F(PadFixture, ADisabledPadIsVeiled)
{
    const juce::Colour white = juce::Colours::white;
    auto image = paint(white);
    EXPECT_TRUE(near(image.getPixelAt(100, 50), white));

    model.enabled.value = false;
    image = paint(white);
    EXPECT_TRUE(near(image.getPixelAt(100, 50), white.overlaidWith(scheme(0).withAlpha(0.5f))));
    EXPECT_TRUE(near(image.getPixelAt(199, 99), white)) << "the veil is the rounded frame";
}

TEST_F(PadFixture, TransformMotionsAreDrawnWithTheirNames)
{
    const juce::Colour bg = scheme(0);
    {
        std::lock_guard<std::mutex> lock(model.currentLayerDataMutex);
        auto entry = std::make_unique<XYView::CurrentLayerData>();
        entry->name = "move";
        for (std::size_t k = 0; k < 128; ++k)
            entry->visualisation.points[k] = { 0.2025f, 0.8f - 0.6f * static_cast<float>(k) / 127.0f };
        model.currentLayerData.push_back(std::move(entry));
    }
    const auto image = paint(bg);
    const juce::Colour motion = scheme(1).withHue(scheme(1).getHue()).withSaturation(0.5f);
    EXPECT_EQ(mostInkedColumn(image, 50, bg), 40);
    // At the first point, truncated: (1 - 0.8) * 100 is just below 20.
    const int top = static_cast<int>((1.0f - 0.8f) * 100.0f);
    const auto expected = label("move", { 40, top, 100, 16 }, 10.0f, motion, 2, bg);
    EXPECT_TRUE(sameRegion(image, expected, { 43, top, 60, 16 }));
    EXPECT_GT(inkIn(expected, { 43, top, 60, 16 }, bg), 0);
}

} // namespace
