/*
 * Checks how layout views divide a length among their children and when they do it again. The
 * first tests cover the plain arithmetic of a list of layout values; the later ones attach child
 * views, set a frame and read the frames the children received. A child is matched to a layout
 * value by its index, so the order of adding views and pushing values matters. Setting a frame,
 * the margins or an existing layout value lays out at once, while pushing or clearing values only
 * changes the list until the next such call. The stack views give each child the whole inner area
 * and choose by visibility instead.
 */
#include "framework/core/Layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Vantaform;

namespace
{

// A default-constructed value is of the fill kind, so the empty braces are enough.
LayoutValue Fill()
{
    return {};
}

void expectFrame(const Frame& f, float x, float y, float w, float h)
{
    EXPECT_FLOAT_EQ(f.x, x);
    EXPECT_FLOAT_EQ(f.y, y);
    EXPECT_FLOAT_EQ(f.width, w);
    EXPECT_FLOAT_EQ(f.height, h);
}

// A child that counts how often it was laid out.
struct Probe : ViewBase
{
    // The callback captures `this`, so a copied or moved Probe would go on counting in the
    // original. Probes therefore stay where they were created, as locals or behind a unique_ptr.
    Probe()
    {
        onResized = [this] { ++resized; };
    }
    int resized = 0;
};

} // namespace

// The kinds are compared with plain numbers so that reordering the constants is noticed.
TEST(LayoutValue, MakersAndDefault)
{
    EXPECT_EQ(LayoutValue {}.kind, LayoutValue::KindFill);
    EXPECT_EQ(LayoutValue::Pixels(3.0f).kind, 1);
    EXPECT_EQ(LayoutValue::Ratio(3.0f).kind, 2);
    EXPECT_EQ(LayoutValue::Percent(3.0f).kind, 3);
    EXPECT_EQ(LayoutValue::Percent(3.0f).value, 3.0f);
}

// Pixels and percentages are taken first, and scaled down together if they exceed the length: 40 +
// 25 = 65 in a length of 50 gives about 30.8 and 19.2. What remains is split evenly over fills and
// ratios by count, and the ratios then pool their parts and divide them by weight. With 70 left
// for one fill and ratios 1 and 3, the fill gets 23.3 and the pool of 46.7 becomes 11.7 and 35.
TEST(FlatLayoutData, CalculateTable)
{
    struct Case
    {
        std::string name;
        FlatLayoutData entries;
        float length;
        std::vector<float> expected;
    };
    const std::vector<Case> cases = {
        { "no entries", {}, 100.0f, {} },
        { "one fill takes all", { Fill() }, 100.0f, { 100.0f } },
        { "pixels, fill and two ratios share the rest",
          { LayoutValue::Pixels(30), Fill(), LayoutValue::Ratio(1), LayoutValue::Ratio(3) },
          100.0f,
          { 30.0f, 70.0f / 3.0f, 70.0f * 2.0f / 3.0f / 4.0f, 70.0f * 2.0f / 3.0f * 3.0f / 4.0f } },
        { "fixed above length shrinks in proportion, fill gets nothing",
          { LayoutValue::Pixels(40), LayoutValue::Percent(50), Fill() },
          50.0f,
          { 40.0f * 50.0f / 65.0f, 25.0f * 50.0f / 65.0f, 0.0f } },
        { "percent of the length, fills split the rest",
          { LayoutValue::Percent(25), Fill(), Fill() },
          200.0f,
          { 50.0f, 75.0f, 75.0f } },
        { "ratios only take all by their weights",
          { LayoutValue::Ratio(1), LayoutValue::Ratio(3) },
          80.0f,
          { 20.0f, 60.0f } },
        { "ratios summing to zero get nothing",
          { LayoutValue::Ratio(0), LayoutValue::Ratio(0), LayoutValue::Pixels(10) },
          80.0f,
          { 0.0f, 0.0f, 10.0f } },
        { "pixels exactly filling leave zero fill",
          { LayoutValue::Pixels(60), LayoutValue::Pixels(40), Fill() },
          100.0f,
          { 60.0f, 40.0f, 0.0f } },
        { "zero length", { LayoutValue::Pixels(10), Fill(), LayoutValue::Ratio(1) }, 0.0f, { 0.0f, 0.0f, 0.0f } },
        // Margins wider than the frame: no room, never negative or sign-flipped lengths.
        { "negative length with fills", { Fill(), Fill() }, -10.0f, { 0.0f, 0.0f } },
        { "negative length with pixels and percent",
          { LayoutValue::Pixels(30), LayoutValue::Percent(50), Fill() },
          -10.0f,
          { 0.0f, 0.0f, 0.0f } },
        { "negative length with ratios", { LayoutValue::Ratio(1), LayoutValue::Ratio(2) }, -6.0f, { 0.0f, 0.0f } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<float> got = c.entries.calculate(c.length);
        // Stops the test on a wrong size, since the loop below indexes both lists.
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i)
        {
            // The expected values are computed in a different order than the code may use, so a
            // small rounding difference is allowed. The tolerance would also accept a tiny
            // negative length, which the next check rules out.
            EXPECT_NEAR(got[i], c.expected[i], 1e-4f) << "entry " << i;
            EXPECT_GE(got[i], 0.0f) << "entry " << i;
        }
    }
}

// Percent entries count towards the pixel sum and need the length: 10 + 25% of 200 = 60. Fills and
// ratios add nothing to it.
TEST(FlatLayoutData, Counts)
{
    const FlatLayoutData d { LayoutValue::Pixels(10), Fill(), LayoutValue::Ratio(1.5f), LayoutValue::Percent(25),
                             LayoutValue::Ratio(2),   Fill() };
    EXPECT_EQ(d.getFillCount(), 2u);
    EXPECT_EQ(d.getRatioValueCount(), 2u);
    EXPECT_FLOAT_EQ(d.getRatioValueLength(), 3.5f);
    EXPECT_FLOAT_EQ(d.getPixelSum(200.0f), 60.0f);
}

class FlatLayouts : public ::testing::Test
{
protected:
    // Layouts hold on to the address of each child. Storing the children behind unique_ptr keeps
    // those addresses valid when the vector grows.
    template <typename L>
    void addChildren(L& layout, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            children.push_back(std::make_unique<Probe>());
            layout.addSubViewBase(*children.back());
        }
    }
    std::vector<std::unique_ptr<Probe>> children;
};

// Margins come off first, leaving 100 by 40. The percentage is of this inner width, so it gives 10
// and not 11, and the fill gets the remaining 70. Positions then accumulate from the left margin:
// 5, 25, 95.
TEST_F(FlatLayouts, HorizontalPlacesChildrenInsideMarginsInParentCoordinates)
{
    HorizontalLayoutView h;
    addChildren(h, 3);
    h.setLayout({ LayoutValue::Pixels(20), Fill(), LayoutValue::Percent(10) });
    h.setMargins({ 5, 5, 5, 5 });
    h.setFrame({ 300, 400, 110, 50 }); // own position is not added to the children's

    expectFrame(children[0]->getFrame(), 5, 5, 20, 40);
    expectFrame(children[1]->getFrame(), 25, 5, 70, 40);
    expectFrame(children[2]->getFrame(), 95, 5, 10, 40);
}

// The four different margins prove their order: left, top, right, bottom. The width is 50 - 1 - 3
// = 46, and the height of 96 - 2 - 4 = 90 is split 1 to 2 into 30 and 60.
TEST_F(FlatLayouts, VerticalSplitsTheHeight)
{
    VerticalLayoutView v;
    addChildren(v, 2);
    v.setLayout({ LayoutValue::Ratio(1), LayoutValue::Ratio(2) });
    v.setMargins({ 1, 2, 3, 4 });
    v.setFrame({ 10, 10, 50, 96 });

    expectFrame(children[0]->getFrame(), 1, 2, 46, 30);
    expectFrame(children[1]->getFrame(), 1, 32, 46, 60);
}

// The inner size is 15 - 20 = -5, which counts as no room. Children still sit at the margin offset
// but have zero size, so even the 30 pixel entry gets nothing.
TEST_F(FlatLayouts, MarginsWiderThanTheFrameGiveEmptyChildren)
{
    HorizontalLayoutView h;
    addChildren(h, 2);
    h.setLayout({ LayoutValue::Pixels(30), Fill() });
    h.setMargins({ 10, 10, 10, 10 });
    h.setFrame({ 0, 0, 15, 15 });
    expectFrame(children[0]->getFrame(), 10, 10, 0, 0);
    expectFrame(children[1]->getFrame(), 10, 10, 0, 0);
}

// A child beyond the last entry is not resized at all, not even to zero. Surplus entries still
// take part in the arithmetic, but no child receives their space.
TEST_F(FlatLayouts, ChildrenWithoutEntriesAndEntriesWithoutChildrenAreLeftAlone)
{
    HorizontalLayoutView h;
    addChildren(h, 2);
    h.setLayout({ Fill() });
    h.setFrame({ 0, 0, 100, 10 });
    expectFrame(children[0]->getFrame(), 0, 0, 100, 10);
    EXPECT_EQ(children[1]->resized, 0);

    VerticalLayoutView v;
    Probe only;
    v.addSubViewBase(only);
    v.setLayout({ LayoutValue::Pixels(10), Fill(), Fill() });
    v.setFrame({ 0, 0, 20, 100 });
    expectFrame(only.getFrame(), 0, 0, 20, 10);
}

TEST_F(FlatLayouts, WhichChangesLayOutAgain)
{
    HorizontalLayoutView h;
    addChildren(h, 2);
    h.setLayout({ Fill(), Fill() });
    h.setFrame({ 0, 0, 100, 10 });
    Probe& first = *children[0];
    // Setup has already laid the children out, so later counts are measured against this value.
    const int base = first.resized;

    h.setLayoutValue(2, LayoutValue::Pixels(10)); // past the end: nothing at all
    EXPECT_EQ(first.resized, base);
    EXPECT_EQ(h.getLayout().size(), 2u);

    h.pushLayoutValue(Fill()); // stored, but no layout
    h.clearLayout();
    h.pushLayoutValue(LayoutValue::Pixels(30));
    h.pushLayoutValue(Fill());
    EXPECT_EQ(first.resized, base);
    expectFrame(first.getFrame(), 0, 0, 50, 10);

    // This call lays out with everything pushed since the last layout. The list is now 20 pixels
    // and a fill, so the widths change from 50 and 50 to 20 and 80 in a single pass.
    h.setLayoutValue(0, LayoutValue::Pixels(20));
    EXPECT_EQ(first.resized, base + 1);
    expectFrame(first.getFrame(), 0, 0, 20, 10);
    expectFrame(children[1]->getFrame(), 20, 0, 80, 10);

    h.setMargins({ 0, 2, 0, 2 });
    EXPECT_EQ(first.resized, base + 2);
    expectFrame(first.getFrame(), 0, 2, 20, 6);
}

// Setting the row's frame makes it lay out its own children within the same call. Their
// coordinates are relative to the row, so `left` starts at y = 0 although the row itself is at 20.
TEST_F(FlatLayouts, NestedLayoutsFollow)
{
    VerticalLayoutView outer;
    HorizontalLayoutView row;
    Probe top, left, right;
    outer.addSubViewBase(top);
    outer.addSubViewBase(row);
    row.addSubViewBase(left);
    row.addSubViewBase(right);
    row.setLayout({ LayoutValue::Pixels(10), Fill() });
    outer.setLayout({ LayoutValue::Pixels(20), Fill() });

    outer.setFrame({ 0, 0, 100, 120 });
    expectFrame(row.getFrame(), 0, 20, 100, 100);
    expectFrame(left.getFrame(), 0, 0, 10, 100);
    expectFrame(right.getFrame(), 10, 0, 90, 100);
}

// The inner frame is 100 - 5 - 3 = 92 wide and 60 - 4 - 2 = 54 high, and no child reduces the room
// of another.
TEST(StackLayout, EveryChildGetsTheInnerFrameAndOneIsShown)
{
    StackLayoutView s;
    Probe a, b, c;
    s.addSubViewBase(a);
    s.addSubViewBase(b);
    s.addSubViewBase(c);
    s.setFrame({ 7, 7, 100, 60 });
    for (Probe* p : { &a, &b, &c })
        expectFrame(p->getFrame(), 0, 0, 100, 60);

    s.setMargins({ 5, 4, 3, 2 });
    for (Probe* p : { &a, &b, &c })
        expectFrame(p->getFrame(), 5, 4, 92, 54);

    const int aResized = a.resized, bResized = b.resized;
    s.displaySubview(b);
    EXPECT_FALSE(a.isVisible());
    EXPECT_TRUE(b.isVisible());
    EXPECT_FALSE(c.isVisible());
    // Choosing a child lays out again, and the child being hidden is resized as well. Its frame is
    // therefore current when it is shown later.
    EXPECT_EQ(a.resized, aResized + 1);
    EXPECT_EQ(b.resized, bResized + 1);

    s.displayAllSubviews();
    EXPECT_TRUE(a.isVisible() && b.isVisible() && c.isVisible());
}

// The index shown is the number of thresholds that the extent strictly exceeds, limited to the
// last child. At 160 only 50 is exceeded, so child 1 shows; at 160.5 it is child 2. An extent of
// 200 with two children also gives child 1, because there is no third.
TEST(SizeSelectingStack, SelectionAtThresholds)
{
    struct Case
    {
        bool byHeight;
        std::vector<float> thresholds;
        std::size_t children;
        float extent;
        std::size_t shown;
    };
    const std::vector<Case> cases = {
        { true, { 50, 160 }, 3, 0.0f, 0 },   { true, { 50, 160 }, 3, 50.0f, 0 },  { true, { 50, 160 }, 3, 50.5f, 1 },
        { true, { 50, 160 }, 3, 160.0f, 1 }, { true, { 50, 160 }, 3, 160.5f, 2 }, { true, { 50, 160 }, 3, 5000.0f, 2 },
        { true, { 50, 160 }, 2, 200.0f, 1 }, { true, { 50, 160 }, 1, 200.0f, 0 }, { false, { 450 }, 2, 450.0f, 0 },
        { false, { 450 }, 2, 451.0f, 1 },    { true, {}, 3, 1000.0f, 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << (c.byHeight ? "height " : "width ") << c.extent << " children " << c.children);
        std::unique_ptr<BaseSizeSelectingStackView> s;
        if (c.byHeight)
            s = std::make_unique<VerticalSizeSelectingStackView>();
        else
            s = std::make_unique<HorizontalSizeSelectingStackView>();
        // Thresholds and children are in place before setFrame, which is the call that makes the
        // selection.
        s->thresholds = c.thresholds;
        std::vector<std::unique_ptr<Probe>> kids;
        for (std::size_t i = 0; i < c.children; ++i)
        {
            kids.push_back(std::make_unique<Probe>());
            s->addSubViewBase(*kids.back());
        }
        // The other axis is far from every threshold, so only the chosen axis can decide.
        const float other = c.byHeight ? 10.0f : 10000.0f;
        s->setFrame(c.byHeight ? Frame { 0, 0, other, c.extent } : Frame { 0, 0, c.extent, other });
        for (std::size_t i = 0; i < c.children; ++i)
            EXPECT_EQ(kids[i]->isVisible(), i == c.shown) << "child " << i;
    }
}

// Without children there is no last index to limit the selection to, and an unsigned count minus
// one would wrap around. The view still takes its own frame.
TEST(SizeSelectingStack, WithoutChildrenNothingHappens)
{
    VerticalSizeSelectingStackView s;
    s.thresholds = { 50 };
    EXPECT_NO_THROW(s.setFrame({ 0, 0, 10, 100 }));
    expectFrame(s.getFrame(), 0, 0, 10, 100);
}

// The constructor adds the spacer as a child and pushes its value in one go. The entry for `a`
// must be pushed first, or the spacer's 25 pixels would land at index 0 and apply to `a`.
TEST(AddSpacer, TakesOneSlotAndPointsAtItsLayout)
{
    HorizontalLayoutView h;
    Probe a;
    h.addSubViewBase(a);
    h.pushLayoutValue(Fill());
    AddSpacer spacer(&h, LayoutValue::Pixels(25));

    EXPECT_EQ(spacer.getParentViewBase(), &h);
    EXPECT_FALSE(spacer.isRoot());
    EXPECT_EQ(h.getSubViewBases(), (std::vector<ViewBase*> { &a, &spacer }));
    ASSERT_EQ(h.getLayout().size(), 2u);
    EXPECT_EQ(h.getLayout()[1].kind, LayoutValue::KindPixels);

    h.setFrame({ 0, 0, 100, 10 });
    expectFrame(a.getFrame(), 0, 0, 75, 10);
    expectFrame(spacer.getFrame(), 75, 0, 25, 10);
}

// Each withView call adds the view and a matching entry of zero pixels, so both lists stay the
// same length and the view takes no space until setValue is called.
TEST(LayoutElementBuild, WithViewAddsAZeroEntryAndRecordsTheFirstOccurrence)
{
    VerticalLayoutView v;
    Probe a, b;
    LayoutElement::Build ba = LayoutElement::Build(v).withView(a);
    LayoutElement::Build bb = LayoutElement::Build(v).withView(b);
    EXPECT_EQ(ba.index, 0u);
    EXPECT_EQ(bb.index, 1u);
    EXPECT_EQ(bb.view, &b);
    EXPECT_EQ(bb.layout, &v);
    ASSERT_EQ(v.getLayout().size(), 2u);
    EXPECT_EQ(v.getLayout()[0].kind, LayoutValue::KindPixels);
    EXPECT_EQ(v.getLayout()[0].value, 0.0f);

    // Adding `a` again lists it twice but records where it first went.
    LayoutElement::Build again = LayoutElement::Build(v).withView(a);
    // The index is found by searching for the view, so a later setValue on this object would
    // change entry 0 and not the new third one.
    EXPECT_EQ(again.index, 0u);
    EXPECT_EQ(v.getSubViewBases().size(), 3u);
    EXPECT_EQ(v.getLayout().size(), 3u);

    v.setFrame({ 0, 0, 10, 100 });
    // Writes entry 1 of the layout and lays out again at once. `a` still has zero height, so `b`
    // starts at y = 0.
    bb.setValue(LayoutValue::Pixels(40));
    expectFrame(b.getFrame(), 0, 0, 10, 40);
}
