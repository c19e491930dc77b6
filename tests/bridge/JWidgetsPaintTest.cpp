// What the control views draw: each view is mirrored by a bridge component, painted into an
// image over an opaque backdrop, and probed at pixels that lie well inside or well outside
// the shapes (edges are anti-aliased and only checked for "touched or not").

#include "framework/juce/JColorScheme.h"
#include "framework/juce/JCommonWidgets.h"

#include "tests/bridge/JBridgeTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Vantaform::ColorScheme;
using Vantaform::Hit;
using Vantaform::VantaformComponent;
namespace VM = Vantaform::ViewModel;
namespace V = Vantaform::View;

// Opaque black adds nothing to a blend, so a partly covered pixel is the drawn colour scaled by
// its coverage. The hue checks and the scans for the brightest pixel below depend on that.
const juce::Colour backdrop(0xFF000000);

// ColorScheme is one shared instance, so the fixture overwrites its colours for the length of a
// test and puts the previous ones back afterwards. Expected colours must be read through the
// fixture, after its constructor has run.
class WidgetsPaint : public ::testing::Test
{
protected:
    WidgetsPaint()
    {
        // Colours that differ from each other and from the backdrop, so a probe tells them apart.
        scheme.colors = { juce::Colour(0xFF202020), juce::Colour(0xFF2060C0), juce::Colour(0xFFE0D0C0),
                          juce::Colour(0xFFF0F000), juce::Colour(0xFF808080), juce::Colour(0xFF40A040),
                          juce::Colour(0xFF603010) };
        scheme.useEmbeddedFont();
    }
    // The body runs before any member is destroyed, so the scheme gets its old colours and
    // typeface back while JUCE is still initialised.
    ~WidgetsPaint() override
    {
        scheme.colors = savedColors;
        scheme.typeface = savedTypeface;
    }

    // Index 0 is the base of the slider's shades, 1 the accent of filled parts, and 2 the
    // outlines, captions and held overlay. The index is not checked, so k must stay below
    // numColors.
    juce::Colour colour(std::size_t k) const { return scheme.colors[k]; }

    // Members are built in declaration order and destroyed in reverse, so this one stays first:
    // JUCE is up before the scheme is touched and goes down last.
    juce::ScopedJuceInitialiser_GUI gui;
    ColorScheme& scheme = ColorScheme::instance();
    // Copied by the member initialiser, which runs before the constructor body assigns the test
    // colours. Assigning these in the body after that point would save the test palette instead.
    const std::array<juce::Colour, ColorScheme::numColors> savedColors = scheme.colors;
    const juce::Typeface::Ptr savedTypeface = scheme.typeface;
};

// Wraps the view in a temporary component of w x h pixels and returns what it paints. The
// component is gone on return while the view lives on, so a test can change the view's state and
// render it again.
juce::Image render(Vantaform::ViewBase& view, int w, int h)
{
    VantaformComponent c(&view);
    c.setBounds(0, 0, w, h);
    return BridgeTest::paintToImage(c, backdrop);
}

::testing::AssertionResult near(juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    // Compares red, green and blue one by one and leaves alpha out. The default tolerance of 2
    // absorbs rounding in blends, while a tolerance of 0 turns the check into "not touched at
    // all".
    const auto diff = [](juce::uint8 a, juce::uint8 b) { return std::abs(int(a) - int(b)); };
    if (diff(actual.getRed(), expected.getRed()) <= tolerance &&
        diff(actual.getGreen(), expected.getGreen()) <= tolerance &&
        diff(actual.getBlue(), expected.getBlue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << actual.toDisplayString(true) << ", expected "
                                         << expected.toDisplayString(true);
}

// What `over` gives when drawn on the pixel colour `under`.
juce::Colour over(juce::Colour under, juce::Colour top)
{
    return under.overlaidWith(top);
}

struct Probe
{
    int x, y;
    juce::Colour expected;
};

// Uses EXPECT, so one wrong pixel does not hide the others. The position is added to the message
// because the colours alone would not tell which probe failed.
void checkProbes(const juce::Image& image, const std::vector<Probe>& probes)
{
    for (const auto& p : probes)
        EXPECT_TRUE(near(image.getPixelAt(p.x, p.y), p.expected)) << "at (" << p.x << ", " << p.y << ")";
}

// ---------------------------------------------------------------------------------------------
// NSwitch: 200 x 40, four segments of 50; probes at the segment centres, above the captions.

TEST_F(WidgetsPaint, NSwitchFillsTheSelectedSegmentAndOverlaysTheHeldOne)
{
    const juce::Colour accent = colour(1);
    // A third of colour 2 over black: 0xE0, 0xD0, 0xC0 (224, 208, 192) times 0.33 gives roughly
    // 74, 69, 63, far enough from both the backdrop and the accent for the tolerance of 2.
    const juce::Colour overlay = over(backdrop, colour(2).withAlpha(0.33f));
    // The largest 64-bit value is what -1 becomes in an unsigned index, a position left of segment
    // 0. It must match no segment, just like index 4, the first one past the four options.
    constexpr std::uint64_t outside = std::numeric_limits<std::uint64_t>::max();
    struct Case
    {
        const char* name;
        std::uint64_t value;
        bool holdHit;
        std::uint64_t hitIndex;
        bool enabled;
        std::array<juce::Colour, 4> segments;
    };
    // The expected colours are listed per segment from left to right. The disabled fill uses
    // darker(3.0f), which divides each channel by 1 + 3, so the accent 32, 96, 192 becomes 8, 24,
    // 48.
    const std::vector<Case> cases {
        { "selected segment", 2, false, 0, true, { backdrop, backdrop, accent, backdrop } },
        { "held segment", 2, true, 0, true, { overlay, backdrop, accent, backdrop } },
        { "held and selected",
          1,
          true,
          1,
          true,
          { backdrop, over(accent, colour(2).withAlpha(0.33f)), backdrop, backdrop } },
        { "index without a hit", 2, false, 0, true, { backdrop, backdrop, accent, backdrop } },
        { "hit released left of the switch", 3, true, outside, true, { backdrop, backdrop, backdrop, accent } },
        { "hit released right of the switch", 0, true, 4, true, { accent, backdrop, backdrop, backdrop } },
        { "value past the options", 9, false, 0, true, { backdrop, backdrop, backdrop, backdrop } },
        { "disabled", 2, false, 0, false, { backdrop, backdrop, accent.darker(3.0f), backdrop } },
    };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE(tc.name);
        VM::NSwitch model({ "off", "hold", "loop", "once" });
        model.value = tc.value;
        model.hitIndex = tc.hitIndex;
        V::NSwitch view(model);
        view.setEnabled(tc.enabled);
        if (tc.holdHit)
            view.addHit(Hit { 0.1f, 0.5f, 1, 0.1f, 0.5f });

        const juce::Image image = render(view, 200, 40);
        // The probes fall at x = 25, 75, 125 and 175, half a segment away from the dividing lines,
        // and at y = 6, clear of the top outline.
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(near(image.getPixelAt(25 + 50 * i, 6), tc.segments[static_cast<std::size_t>(i)]))
                << "segment " << i;
    }
}

// Renders the same view twice, before and after disabling it, and compares the brightest pixel of
// the two images.
TEST_F(WidgetsPaint, NSwitchOutlineAndCaptionsDarkenWhenDisabled)
{
    VM::NSwitch model({ "WWWW", "WWWW" });
    model.value = 9; // nothing filled, so every lit pixel is outline or caption
    V::NSwitch view(model);

    // Red alone is enough to rank the pixels here: the backdrop has none and colour 2 has more red
    // than green or blue.
    auto brightest = [](const juce::Image& image) {
        int best = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                best = std::max(best, int(image.getPixelAt(x, y).getRed()));
        return best;
    };
    const int enabled = brightest(render(view, 200, 40));
    view.setEnabled(false);
    const int disabled = brightest(render(view, 200, 40));

    // Colour 2 has a red of 224, so enabled drawing must reach at least 222, which takes a pixel
    // that is almost fully covered. Disabled drawing is halved by darker(1.0f) and may not exceed
    // 114.
    EXPECT_GE(enabled, colour(2).getRed() - 2);
    EXPECT_LE(disabled, colour(2).darker(1.0f).getRed() + 2);
}

// ---------------------------------------------------------------------------------------------
// Button: 80 x 30, no caption, so the probes see only the shape.

TEST_F(WidgetsPaint, ButtonFillAndPressedOverlay)
{
    const juce::Colour accent = colour(1);
    const juce::Colour overlay = over(backdrop, colour(2).withAlpha(0.33f));
    struct Case
    {
        const char* name;
        bool on, toggle, enabled, holdHit;
        float dim;
        const char* fillColour; // null: scheme colours
        juce::Colour interior;
    };
    // Either on or toggle fills the button. A hit adds the overlay only while the button is
    // enabled. The dim value scales the darkening of a disabled button: 1.0 gives darker(3.0f), a
    // quarter of the accent, and 0.5 gives darker(1.5f), which is 1 / 2.5 or 40 percent of it.
    const std::vector<Case> cases {
        { "off", false, false, true, false, 1.0f, nullptr, backdrop },
        { "on", true, false, true, false, 1.0f, nullptr, accent },
        { "toggled", false, true, true, false, 1.0f, nullptr, accent },
        { "held", false, false, true, true, 1.0f, nullptr, overlay },
        { "on and held", true, false, true, true, 1.0f, nullptr, over(accent, colour(2).withAlpha(0.33f)) },
        { "held while disabled", false, false, false, true, 1.0f, nullptr, backdrop },
        { "on, disabled", true, false, false, false, 1.0f, nullptr, accent.darker(3.0f) },
        { "on, disabled, half dim", true, false, false, false, 0.5f, nullptr, accent.darker(1.5f) },
        { "custom fill", true, false, true, false, 1.0f, "0xff00ff00", juce::Colour(0xFF00FF00) },
    };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE(tc.name);
        VM::Button model;
        model.on = tc.on;
        model.toggle.value = tc.toggle;
        model.enabled = tc.enabled;
        model.dim = tc.dim;
        // The custom flag and the colour are set together, so the rows with a null colour leave
        // the model on its scheme colours.
        if (tc.fillColour != nullptr)
        {
            model.useCustomColours = true;
            model.fillColour = tc.fillColour;
        }
        // The enabled state comes from the model here, whereas the NSwitch cases call setEnabled
        // on the view.
        V::Button view(model);
        if (tc.holdHit)
            view.addHit(Hit { 0.5f, 0.5f, 1, 0.5f, 0.5f });

        checkProbes(render(view, 80, 30), { { 40, 15, tc.interior }, { 10, 8, tc.interior } });
    }
}

// Tells rounded from square ends by the pixel one step in from each corner, and a closed gap by
// the outermost pixel column at half height. For segment 1, (1, 1) must stay unfilled, (78, 1)
// must be filled and column 79 must be touched.
TEST_F(WidgetsPaint, ButtonSegmentsRoundOnlyTheGroupsEndsAndCloseTheGaps)
{
    struct Case
    {
        std::uint32_t segment;
        bool roundLeft, roundRight, reachesLeftEdge, reachesRightEdge;
    };
    const std::vector<Case> cases {
        { 0, true, true, false, false }, // alone
        { 1, true, false, false, true }, // left end
        { 2, false, false, true, true }, // middle
        { 3, false, true, true, false }, // right end
        { 7, false, false, true, true }, // unknown: drawn as a middle piece
    };
    const int w = 80, h = 30;
    for (const auto& tc : cases)
    {
        SCOPED_TRACE(tc.segment);
        VM::Button model;
        model.on = true;
        model.segment = tc.segment;
        V::Button view(model);
        const juce::Image image = render(view, w, h);

        // A strict match with the accent: a corner pixel that is only partly covered by the curve
        // does not count as filled.
        auto filled = [&](int x, int y) { return near(image.getPixelAt(x, y), colour(1)); };
        // The zero tolerance makes even faint coverage count as touched, which is what a shape
        // reaching half a pixel further out leaves behind.
        auto untouched = [&](int x, int y) { return near(image.getPixelAt(x, y), backdrop, 0); };

        EXPECT_EQ(bool(filled(1, 1)), !tc.roundLeft) << "top left corner";
        EXPECT_EQ(bool(filled(1, h - 2)), !tc.roundLeft) << "bottom left corner";
        EXPECT_EQ(bool(filled(w - 2, 1)), !tc.roundRight) << "top right corner";
        EXPECT_EQ(bool(filled(w - 2, h - 2)), !tc.roundRight) << "bottom right corner";
        EXPECT_EQ(!untouched(0, h / 2), tc.reachesLeftEdge) << "half pixel left of the outer rectangle";
        EXPECT_EQ(!untouched(w - 1, h / 2), tc.reachesRightEdge) << "half pixel right of the outer rectangle";
        EXPECT_TRUE(filled(w / 2, h / 2));
    }
}

TEST_F(WidgetsPaint, ButtonOutlineAndCaptionFollowTheCustomAndDisabledColours)
{
    struct Case
    {
        const char* name;
        bool enabled;
        bool holdHit;
        juce::Colour line;
    };
    // Each state has a line colour of its own: the text colour when plain, the pressed text colour
    // while held, and the text colour at a quarter of its brightness when disabled.
    const std::vector<Case> cases {
        { "plain", true, false, juce::Colour(0xFF00FFFF) },
        { "pressed", true, true, juce::Colour(0xFFFFFF00) },
        { "disabled", false, false, juce::Colour(0xFF00FFFF).darker(3.0f) },
    };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE(tc.name);
        VM::Button model;
        model.caption = "WW";
        model.enabled = tc.enabled;
        model.useCustomColours = true;
        model.fillColour = "0xff0000ff";
        model.textColour = "0xff00ffff";
        model.pressedTextColour = "0xffffff00";
        V::Button view(model);
        if (tc.holdHit)
            view.addHit(Hit { 0.5f, 0.5f, 1, 0.5f, 0.5f });
        const juce::Image image = render(view, 80, 30);

        // Row 0 holds only the upper half of the outline's straight top edge; its hue tells
        // which colour drew it, whatever the coverage.
        const juce::Colour edge = image.getPixelAt(40, 0);
        // Checked first because black has no meaningful hue; a missing outline should fail here
        // and not in the hue comparison.
        EXPECT_GT(edge.getBrightness(), 0.0f);
        // Cyan has a hue of 0.5, yellow about 0.17 and the blue fill colour about 0.67, so a
        // tolerance of 0.02 keeps all three apart.
        EXPECT_NEAR(edge.getHue(), tc.line.getHue(), 0.02f);
        // Hue cannot show the darkening, since cyan and dark cyan share it. The upper limit does:
        // the disabled line may reach only about 0.25, and bright cyan at half coverage would give
        // about 0.5.
        EXPECT_LE(edge.getBrightness(), tc.line.getBrightness() + 0.01f);

        // The caption is drawn in the same colour: its brightest pixel matches it.
        juce::Colour brightest = backdrop;
        // The scanned area, x 20 to 59 and y 8 to 21, lies well inside the outline, so only the
        // caption can supply the brightest pixel. If no caption is drawn, the result stays black
        // and the match fails.
        for (int y = 8; y < 22; ++y)
            for (int x = 20; x < 60; ++x)
                if (image.getPixelAt(x, y).getBrightness() > brightest.getBrightness())
                    brightest = image.getPixelAt(x, y);
        EXPECT_TRUE(near(brightest, tc.line, 12)) << "drawn over the pressed overlay";
    }
}

// ---------------------------------------------------------------------------------------------
// Slider, no caption: probes see the background, the bar or the disabled cover.

TEST_F(WidgetsPaint, SliderBarFollowsPositionOrientationAndCentring)
{
    // brighter(a) divides each channel's distance to 255 by 1 + a. From 32 the background becomes
    // about 87 and the bar about 143, well apart for the probes.
    const juce::Colour bg = colour(0).brighter(0.33f);
    const juce::Colour bar = colour(0).brighter(1.0f);
    struct Case
    {
        const char* name;
        int w, h;
        float position;
        bool centred;
        std::vector<Probe> probes;
    };
    // An upright bar grows from the bottom, a lying one from the left, and positions outside 0 to
    // 1 act like the nearest end. Even when empty, a thin strip of bar remains at the bottom, lit
    // at y = 97 but not at y = 90. A centred bar spans from the middle to the position: 0.75 of
    // 100 pixels covers about y 25 to 50. It keeps growing vertically in a lying slider, as the
    // last row shows.
    const std::vector<Case> cases {
        { "upright, half", 30, 100, 0.5f, false, { { 15, 70, bar }, { 15, 52, bar }, { 15, 46, bg }, { 15, 20, bg } } },
        { "upright, empty", 30, 100, 0.0f, false, { { 15, 97, bar }, { 15, 90, bg }, { 15, 50, bg } } },
        { "upright, beyond full", 30, 100, 1.7f, false, { { 15, 6, bar }, { 15, 50, bar } } },
        { "upright, below empty", 30, 100, -0.5f, false, { { 15, 97, bar }, { 15, 90, bg } } },
        { "lying, quarter",
          100,
          30,
          0.25f,
          false,
          { { 10, 15, bar }, { 22, 15, bar }, { 30, 15, bg }, { 60, 15, bg } } },
        { "lying, full", 100, 30, 1.0f, false, { { 10, 15, bar }, { 94, 15, bar } } },
        { "centred, above the middle",
          30,
          100,
          0.75f,
          true,
          { { 15, 30, bar }, { 15, 45, bar }, { 15, 20, bg }, { 15, 60, bg } } },
        { "centred, below the middle",
          30,
          100,
          0.25f,
          true,
          { { 15, 55, bar }, { 15, 70, bar }, { 15, 80, bg }, { 15, 40, bg } } },
        { "centred, middle", 30, 100, 0.5f, true, { { 15, 30, bg }, { 15, 60, bg } } },
        { "centred lying", 100, 30, 1.0f, true, { { 50, 3, bar }, { 50, 10, bar }, { 50, 22, bg } } },
    };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE(tc.name);
        VM::Slider model;
        model.position = tc.position;
        model.centred = tc.centred;
        V::Slider view(model);
        checkProbes(render(view, tc.w, tc.h), tc.probes);
    }
}

TEST_F(WidgetsPaint, SliderColoursDimmingAndDisabledCover)
{
    const juce::Colour bg = colour(0).brighter(0.33f);
    const juce::Colour bar = colour(0).brighter(1.0f);
    // The cover is translucent and goes over the finished slider, so bar and background stay
    // distinguishable: 143 turns into about 60 and 87 into about 46.
    const juce::Colour cover = colour(0).withAlpha(0.75f);
    struct Case
    {
        const char* name;
        bool enabled, dimmed, useCustom;
        std::string custom;
        juce::Colour atBar, atBackground;
    };
    // When dimmed, the background is blended onto the backdrop first and the bar onto that result,
    // so the expected bar colour nests two blends. Swapping the order would give a different
    // colour.
    const std::vector<Case> cases {
        { "plain", true, false, false, "", bar, bg },
        { "custom colour", true, false, true, "0xff00ff00", juce::Colour(0xFF00FF00), bg },
        { "custom colour left empty", true, false, true, "", colour(2), bg },
        { "dimmed", true, true, false, "", over(over(backdrop, bg.withAlpha(0.33f)), bar.withAlpha(0.5f)),
          over(backdrop, bg.withAlpha(0.33f)) },
        { "disabled", false, false, false, "", over(bar, cover), over(bg, cover) },
    };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE(tc.name);
        VM::Slider model;
        model.position = 0.5f;
        model.enabled.value = tc.enabled;
        model.dimmed = tc.dimmed;
        model.useCustomColour = tc.useCustom;
        model.colour = tc.custom;
        V::Slider view(model);
        checkProbes(render(view, 30, 100), { { 15, 70, tc.atBar }, { 15, 20, tc.atBackground } });
    }
}

TEST_F(WidgetsPaint, UprightSliderPaintsUnclippedForItsTurnedCaption)
{
    VM::Slider model;
    model.caption = "120 BPM";
    V::Slider view(model);
    // The same view is wrapped at two sizes in turn. Being taller than wide is what makes it
    // upright, so the model needs no change between the rounds.
    for (const auto& [w, h, unclipped] :
         std::vector<std::tuple<int, int, bool>> { { 30, 100, true }, { 100, 30, false } })
    {
        VantaformComponent c(&view);
        c.setBounds(0, 0, w, h);
        // Starts from the opposite of the expected flag, so the check after painting passes only
        // if the flag was really set along the way and not merely left at its initial value.
        c.setPaintingIsUnclipped(!unclipped);
        BridgeTest::paintToImage(c, backdrop);
        EXPECT_EQ(c.isPaintingUnclipped(), unclipped) << w << " x " << h;
    }
}

TEST_F(WidgetsPaint, UprightSliderCaptionRunsAlongTheSlider)
{
    VM::Slider model;
    model.caption = "WWWWWWWWWW";
    model.position = 0.0f;
    V::Slider view(model);
    const juce::Image image = render(view, 30, 200);

    // Caption pixels (brighter than the background) outside the bar's bottom area.
    const float bgBrightness = colour(0).brighter(0.33f).getBrightness();
    // The limits start inverted, outside the image, so the first lit pixel sets all four. A bottom
    // of -1 means nothing was found, and the assertion ends the test before the sizes are computed
    // from these start values.
    int top = 200, bottom = -1, left = 30, right = -1;
    for (int y = 4; y < 190; ++y)
        for (int x = 4; x < 26; ++x)
            if (image.getPixelAt(x, y).getBrightness() > bgBrightness + 0.2f)
            {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(bottom, 0) << "caption not drawn";
    EXPECT_GT(bottom - top, 3 * (right - left)) << "turned a quarter: taller than wide";
    EXPECT_NEAR((top + bottom) / 2.0, 100.0, 8.0) << "centred along the slider";
}

// ---------------------------------------------------------------------------------------------
// Option list

TEST_F(WidgetsPaint, OptionListFillsTheSelectedRowWithTheAccent)
{
    const juce::Colour accent = colour(1);
    struct Case
    {
        std::int64_t selected;
        std::array<juce::Colour, 3> rows;
    };
    const std::vector<Case> cases {
        { -1, { backdrop, backdrop, backdrop } },
        { 1, { backdrop, accent, backdrop } },
        { 2, { backdrop, backdrop, accent } },
    };
    // Row colours and the surrounding frame are checked on separate images. A selection of -1
    // fills no row.
    for (const auto& tc : cases)
    {
        SCOPED_TRACE(tc.selected);
        VM::IndexedOptionValue model;
        model.caption = "MIDI output";
        model.options = { "one", "two", "three" };
        model.rowHeight = 30;
        model.captionHeight = 20;
        model.selected = tc.selected;
        V::IndexedOptionValue view(model);
        VantaformComponent outer(&view);
        outer.setBounds(0, 0, 200, 300);
        auto* contents = view.viewport.getViewedComponent();
        ASSERT_NE(contents, nullptr);

        // Painting the contents component alone puts row 0 at the top of the image, without the
        // caption and frame above it. With rows of 30 pixels the probes fall at y = 15, 45 and 75,
        // the middle of each row.
        const juce::Image image = BridgeTest::paintToImage(*contents, backdrop);
        for (int row = 0; row < 3; ++row)
            EXPECT_TRUE(near(image.getPixelAt(10, 30 * row + 15), tc.rows[static_cast<std::size_t>(row)]))
                << "row " << row;

        // The whole list: caption above a frame whose top edge runs at c + 2.5.
        const juce::Image whole = BridgeTest::paintToImage(outer, backdrop);
        // With a caption height of 20 the frame's edge runs at y = 22.5, through pixel row 22. Row
        // 20 lies between caption and frame and must stay exactly the backdrop.
        EXPECT_FALSE(near(whole.getPixelAt(100, 22), backdrop, 0)) << "frame top";
        EXPECT_TRUE(near(whole.getPixelAt(100, 20), backdrop, 0));
    }
}

// ---------------------------------------------------------------------------------------------
// LED and lines

TEST_F(WidgetsPaint, LedLampShowsItsColourAtItsBrightness)
{
    struct Case
    {
        float brightness;
        juce::Colour centre;
    };
    const juce::Colour red(0xFFFF0000);
    // Brightness acts as the opacity of the lamp colour: 0.5 leaves about half the red over black,
    // and 0 leaves nothing of the lamp to see.
    const std::vector<Case> cases { { 1.0f, red }, { 0.5f, over(backdrop, red.withAlpha(0.5f)) }, { 0.0f, backdrop } };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE(tc.brightness);
        VM::LED model;
        model.colour = "0xffff0000";
        model.brightness = tc.brightness;
        V::LED view(model);
        // 60 x 40: a lamp of diameter 20 centred at (30, 20).
        checkProbes(render(view, 60, 40), { { 30, 20, tc.centre }, { 5, 20, backdrop }, { 30, 5, backdrop } });
    }
}

// The 40 x 20 image has its middle at (20, 10). Each line is probed there, at one end to show that
// it runs to the edge, and on both sides to show that it stays thin.
TEST_F(WidgetsPaint, LinesRunThroughTheMiddle)
{
    V::HLine h;
    V::VLine v;
    const juce::Image hImage = render(h, 40, 20);
    const juce::Image vImage = render(v, 40, 20);

    EXPECT_FALSE(near(hImage.getPixelAt(20, 10), backdrop, 0));
    EXPECT_FALSE(near(hImage.getPixelAt(0, 10), backdrop, 0));
    EXPECT_TRUE(near(hImage.getPixelAt(20, 4), backdrop, 0));
    EXPECT_TRUE(near(hImage.getPixelAt(20, 16), backdrop, 0));

    EXPECT_FALSE(near(vImage.getPixelAt(20, 10), backdrop, 0));
    EXPECT_FALSE(near(vImage.getPixelAt(20, 0), backdrop, 0));
    EXPECT_TRUE(near(vImage.getPixelAt(10, 10), backdrop, 0));
    EXPECT_TRUE(near(vImage.getPixelAt(30, 10), backdrop, 0));
}

// ---------------------------------------------------------------------------------------------
// Label

TEST_F(WidgetsPaint, LabelPlacesItsTextByItsAlignment)
{
    struct Case
    {
        std::int32_t horizontal, vertical;
        // Expected centre of the text's lit pixels as fractions of the label's size.
        double cx, cy;
    };
    // Horizontal 0, 1, 2 means left, centre, right, and vertical 0, 1, 2 means top, centre,
    // bottom. The outer values are 0.1 and 0.9, or 0.2 and 0.8, because the middle of the text is
    // measured, not the edge it is aligned to.
    const std::vector<Case> cases {
        { 0, 0, 0.1, 0.2 }, { 1, 0, 0.5, 0.2 }, { 2, 0, 0.9, 0.2 }, { 0, 1, 0.1, 0.5 }, { 1, 1, 0.5, 0.5 },
        { 2, 1, 0.9, 0.5 }, { 0, 2, 0.1, 0.8 }, { 1, 2, 0.5, 0.8 }, { 2, 2, 0.9, 0.8 },
    };
    const int w = 300, h = 90;
    for (const auto& tc : cases)
    {
        SCOPED_TRACE(testing::Message() << tc.horizontal << ", " << tc.vertical);
        VM::Label model;
        model.text = "Hello";
        model.fontHeight = 18.0f;
        model.horizontalAlignment = tc.horizontal;
        model.verticalAlignment = tc.vertical;
        V::Label view(model);
        const juce::Image image = render(view, w, h);

        // Collects the bounding box of all pixels that differ from the backdrop, including faint
        // glyph edges.
        int top = h, bottom = -1, left = w, right = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (!near(image.getPixelAt(x, y), backdrop, 0))
                {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(bottom, 0) << "text not drawn";
        // The tolerances allow for glyph widths and font metrics: 0.08 of 300 is 24 pixels across
        // and 0.12 of 90 is about 11 pixels down, too little to confuse neighbouring alignments.
        EXPECT_NEAR((left + right) / 2.0 / w, tc.cx, 0.08);
        EXPECT_NEAR((top + bottom) / 2.0 / h, tc.cy, 0.12);
    }
}

TEST_F(WidgetsPaint, LabelBreaksLinesAtLineBreaks)
{
    // Returns the distance between the first and the last lit row. A blank image gives -1 - 80 =
    // -81, so two blank labels fail the comparison as well.
    auto litRows = [&](const std::string& text) {
        VM::Label model;
        model.text = text;
        model.fontHeight = 14.0f;
        V::Label view(model);
        const juce::Image image = render(view, 200, 80);
        int top = 80, bottom = -1;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 200; ++x)
                if (!near(image.getPixelAt(x, y), backdrop, 0))
                {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return bottom - top;
    };
    // Both texts hold the same words, so the extra height can only come from a second line. The
    // margin of 10 stays below the font height of 14, which leaves room for differences in line
    // spacing.
    EXPECT_GT(litRows("Top\nBottom"), litRows("Top Bottom") + 10);
}

} // namespace
