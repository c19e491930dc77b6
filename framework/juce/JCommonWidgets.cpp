/*
 * Draws a set of controls whose values live in view models and turns hits on them into model
 * changes. A control with a model keeps only a reference to it, so the model must outlive the
 * view. Constructors install the paint callback, then hit handlers where there are any, then
 * subscribe to the model's actions. A hit stores what it found in the model before performing an
 * action, so listeners read the new value; model actions in turn refresh the view, and the next
 * paint reads the model afresh. The option list adds a second view for its rows inside a viewport
 * and lays that out on the message thread.
 */
#include "framework/juce/JCommonWidgets.h"

#include "framework/juce/JColorScheme.h"
#include "framework/juce/JVantaformComponent.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vantaform::View
{

namespace
{

// Looks the colour up on each call instead of keeping it, so a paint uses whatever the scheme
// holds at that moment. The index goes straight into the scheme's table, so callers must pass a
// valid one.
juce::Colour schemeColour(std::size_t k)
{
    return ColorScheme::instance().colors[k];
}

void setSchemeFont(juce::Graphics& g, float height)
{
    g.setFont(ColorScheme::instance().font(height));
}

// Leaves one pixel free on each side, so a one-pixel outline centred on this edge stays within the
// component: a width of 10 gives 1 to 9. Sizes stop at zero, since a component narrower than two
// pixels would otherwise give a negative width.
juce::Rectangle<float> outerRectangle(int w, int h)
{
    return { 1.0f, 1.0f, static_cast<float>(std::max(w - 2, 0)), static_cast<float>(std::max(h - 2, 0)) };
}

// Leaves three pixels on each side, which puts a second outline two pixels inside the outer one: a
// width of 10 gives 3 to 7.
juce::Rectangle<float> innerRectangle(int w, int h)
{
    return { 3.0f, 3.0f, static_cast<float>(std::max(w - 6, 0)), static_cast<float>(std::max(h - 6, 0)) };
}

// Whole pixels for geometry computed from model numbers, kept well inside int.
int toPixels(double v)
{
    constexpr double limit = 1 << 24;
    // NaN has to go first: std::clamp hands it through unchanged, and converting it to int is
    // undefined.
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::clamp(v, -limit, limit));
}

} // namespace

juce::Justification labelJustification(std::int32_t horizontal, std::int32_t vertical)
{
    using J = juce::Justification;
    // Rows are the vertical value and columns the horizontal one, so the lookup takes its indices
    // in the opposite order to the parameters. Horizontal 2 with vertical 0 gives topRight;
    // horizontal 7 with vertical 0 gives centredTop.
    static const int table[3][3] = {
        { J::topLeft, J::centredTop, J::topRight },
        { J::left, J::centred, J::right },
        { J::bottomLeft, J::centredBottom, J::bottomRight },
    };
    // Values outside 0..2 fall back to the default, centred.
    auto index = [](std::int32_t v) { return v >= 0 && v <= 2 ? v : 1; };
    return J(table[index(vertical)][index(horizontal)]);
}

std::int64_t floorToSignedIndex(double v)
{
    if (std::isnan(v))
        return -1;
    // A plain cast would round towards zero and turn -0.2 into index 0, the first segment; floor
    // makes it -1.
    const double f = std::floor(v);
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double bound = 9223372036854775808.0;
    // The largest 64-bit integer has no exact double, so the test is against 2^63 with "at or
    // beyond". The lower test is strict because -2^63 itself is a valid result and may go through
    // the cast.
    if (f >= bound)
        return std::numeric_limits<std::int64_t>::max();
    if (f < -bound)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(f);
}

// ---------------------------------------------------------------------------------------------
// Label

Label::Label(ViewModel::Label& m) : model(m), action_repaint([this] { dataChanged(); })
{
    JUCEImplementation impl;
    impl.fnPaint = [this](juce::Component& c, juce::Graphics& g) { paint(c, g); };
    installJUCEImplementation(*this, impl);
    // Subscribed last, so that a refresh started by the model finds the paint function already
    // installed.
    action_repaint.subscribeTo(model.update);
}

Label::~Label() = default;

void Label::paint(juce::Component& c, juce::Graphics& g)
{
    g.setColour(schemeColour(2));
    setSchemeFont(g, model.fontHeight);
    // One line at a minimum horizontal scale of 1 means that text too long for the label is cut
    // short with an ellipsis, not squeezed or wrapped.
    g.drawFittedText(model.text, c.getLocalBounds(),
                     labelJustification(model.horizontalAlignment, model.verticalAlignment), 1, 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Button

Button::Button(ViewModel::Button& m)
    : model(m),
      action_valueChanged([this] { dataChanged(); }),
      action_enabledChanged([this] { dataChanged(); })
{
    JUCEImplementation impl;
    impl.fnPaint = [this](juce::Component& c, juce::Graphics& g) { paint(c, g); };
    installJUCEImplementation(*this, impl);

    // The handlers only perform the model's actions; they do not touch on or the toggle
    // themselves. The button lights up when whoever listens changes the model. The enabled flag is
    // read at each hit, so a change takes effect without a new subscription.
    onHitDown = [this](const Hit&) {
        if (model.enabled)
            model.down.perform();
    };
    onHitUp = [this](const Hit&) {
        if (model.enabled)
            model.up.perform();
    };

    // The lit look depends on both on and the toggle's value, so a change of either has to cause a
    // repaint.
    action_valueChanged.subscribeTo(model.valueChanged);
    action_valueChanged.subscribeTo(model.toggle.action);
    action_enabledChanged.subscribeTo(model.enabledChanged);
}

Button::~Button() = default;

void Button::paint(juce::Component& c, juce::Graphics& g)
{
    const int w = c.getWidth();
    const int h = c.getHeight();
    const bool lit = model.on || model.toggle.value;
    // Held down or lit, the button counts as pressed; this only selects the text colour when
    // custom colours are in use.
    const bool pressed = isHit() || lit;

    juce::Colour fill = schemeColour(1);
    juce::Colour line = schemeColour(2);
    // The line colour falls back in steps: the pressed text colour if the button is pressed and
    // one is given, then the normal text colour, then the scheme colour chosen above. The line
    // colour serves for the outline as well as the caption.
    if (model.useCustomColours)
    {
        fill = juce::Colour::fromString(model.fillColour);
        if (pressed && !model.pressedTextColour.empty())
            line = juce::Colour::fromString(model.pressedTextColour);
        else if (!model.textColour.empty())
            line = juce::Colour::fromString(model.textColour);
    }

    // A joined group: half-pixel extensions close the gaps, only the ends are rounded.
    const std::uint32_t s = model.segment;
    // e extends the shape to the left and r to the right. For a width of 100 the outer shape of
    // segment 1 runs from 1 to 99.5, segment 2 from 0.5 to 99.5 and segment 3 from 0.5 to 99.
    // Segment 0 stands alone, with no extension and all corners rounded; values above 3 are drawn
    // like 2.
    const float e = s >= 2 ? 0.5f : 0.0f;
    const float r = (s == 1 || s == 2 || s > 3) ? 0.5f : 0.0f;
    const bool roundLeft = s == 0 || s == 1;
    const bool roundRight = s == 0 || s == 3;

    // The caller passes shrink as twice the inset, so the margin is equal on both sides before the
    // extensions are added. The size is held at zero for components smaller than their margins.
    auto shape = [&](float inset, int shrink) {
        juce::Path p;
        p.addRoundedRectangle(inset - e, inset, static_cast<float>(std::max(w - shrink, 0)) + e + r,
                              static_cast<float>(std::max(h - shrink, 0)), 5.0f, 5.0f, roundLeft, roundRight, roundLeft,
                              roundRight);
        return p;
    };
    const juce::Path outer = shape(1.0f, 2);
    const juce::Path inner = shape(3.0f, 6);

    // An amount of 0 leaves a colour unchanged, so one expression serves both states. A disabled
    // button with dim 1 gets 3, which divides the colour components by four.
    const float k = model.enabled ? 0.0f : 3.0f * model.dim;

    // A lit button is a filled shape without outlines; an unlit one has outlines and no fill, so
    // the fill colour has no effect on it.
    if (lit)
    {
        g.setColour(fill.darker(k));
        g.fillPath(outer);
    }
    else
    {
        g.setColour(line.darker(k));
        g.strokePath(outer, juce::PathStrokeType(1.0f));
        if (model.innerOutline)
            g.strokePath(inner, juce::PathStrokeType(1.0f));
    }

    // Laid over the shape, but under the caption, so the text keeps its full colour while the
    // button is held.
    if (isHit() && model.enabled)
    {
        g.setColour(schemeColour(2).withAlpha(0.33f));
        g.fillPath(outer);
    }

    // The symbol font has a fixed height of 18; the model's font height applies only to the scheme
    // font.
    if (model.symbolFont)
        g.setFont(juce::Font("Apple Symbols", "", 18.0f));
    else
        setSchemeFont(g, model.fontHeight);
    g.setColour(line.darker(k));
    g.drawText(model.caption, outerRectangle(w, h), juce::Justification::centred, false);
}

// ---------------------------------------------------------------------------------------------
// Slider

Slider::Slider(ViewModel::Slider& m) : model(m), action_valueUpdate([this] { dataChanged(); })
{
    JUCEImplementation impl;
    impl.fnPaint = [this](juce::Component& c, juce::Graphics& g) {
        // The rotated caption of an upright slider may reach outside the component.
        c.setPaintingIsUnclipped(c.getWidth() < c.getHeight());
        paint(c, g);
    };
    installJUCEImplementation(*this, impl);

    onHitDown = [this](const Hit& hit) { hitMoved(hit); };
    onHitChange = [this](const Hit& hit) { hitMoved(hit); };
    onHitUp = [this](const Hit& hit) { hitReleased(hit); };
    onHitDouble = [this](const Hit& hit) { hitDouble(hit); };

    action_valueUpdate.subscribeTo(model.update);
    // The enabled state is read from the model by both the hit handlers and paint, so a change
    // needs no more than a repaint.
    action_valueUpdate.subscribeTo(model.enabled.action);
}

Slider::~Slider() = default;

// Turns a press or drag into a position from 0 to 1. A wide slider takes it from x; an upright or
// square one takes it from y, flipped because y grows downwards, so a hit at y 0.25 gives 0.75. A
// disabled slider ignores the hit.
void Slider::hitMoved(const Hit& hit)
{
    if (!model.enabled.value)
        return;
    const Frame f = getFrame();
    float p = f.width > f.height ? hit.x : 1.0f - hit.y;
    // A hit without a position (a view of no size) moves nothing.
    if (std::isnan(p))
        return;
    // Drags may leave the slider, so the position is limited first. With saturateTop the top 15
    // percent of the travel all give 1: a hit at 0.425 becomes 0.5, and 0.85 or more becomes 1.
    p = std::clamp(p, 0.0f, 1.0f);
    if (model.saturateTop)
        p = std::min(1.0f, p / 0.85f);
    // The position is stored before the actions are performed, so that their listeners read the
    // new value. touched is set after them, on each move and not just the first.
    model.position = p;
    model.positionChanged.perform();
    model.afterHit.perform();
    model.touched.set(true);
}

// Does not test enabled: a slider that is disabled in mid-drag must still drop its touched state.
void Slider::hitReleased(const Hit&)
{
    model.touched.set(false);
}

// Goes back to the default value, converted from the model's range to a position: with a range of
// -12 to 12, a default of 0 gives 0.5. If minimum and maximum are equal the division gives
// infinity or NaN and the position stays, but both actions are still performed.
void Slider::hitDouble(const Hit&)
{
    if (!model.enabled.value)
        return;
    // A slider without a range keeps its position instead of taking a non-number.
    const float p = (model.defaultValue - model.minimum) / (model.maximum - model.minimum);
    if (std::isfinite(p))
        model.position = p;
    model.positionChanged.perform();
    model.afterHit.perform();
}

void Slider::paint(juce::Component& c, juce::Graphics& g)
{
    const int wi = c.getWidth();
    const int hi = c.getHeight();
    const float w = static_cast<float>(wi);
    const float h = static_cast<float>(hi);
    const juce::Rectangle<float> outer = outerRectangle(wi, hi);

    juce::Colour background = schemeColour(0).brighter(0.33f);
    if (model.dimmed)
        background = background.withAlpha(0.33f);
    g.setColour(background);
    g.fillRoundedRectangle(outer, 5.0f);
    g.setColour(schemeColour(2));
    g.drawRoundedRectangle(outer, 5.0f, 1.0f);

    const float t = model.position;
    float top = 0.0f;
    float barWidth = 0.0f;
    float barHeight = 0.0f;
    // The bar grows from the middle, upwards above 0.5 and downwards otherwise. For a height of
    // 100 and a position of 0.75, half is 50 and o is 48.5, so the bar is 24.25 high and its top
    // lies at 24.25.
    if (model.centred)
    {
        const float half = h / 2.0f;
        const float o = half - 1.5f;
        barWidth = w - 3.0f;
        // jlimit rather than std::clamp: o may be negative on a tiny slider.
        if (t > 0.5f)
        {
            const float bh = juce::jlimit(0.0f, std::max(o, 0.0f), 2.0f * (t - 0.5f) * o);
            top = half - 1.5f - bh;
            barHeight = bh;
        }
        else
        {
            const float bh = juce::jlimit(0.0f, std::max(o, 0.0f), 2.0f * (0.5f - t) * o);
            top = half;
            barHeight = bh;
        }
    }
    else if (wi <= hi)
    {
        // The bar stands on the bottom edge and its top moves. With a height of 105, m is 100:
        // position 1 puts the top at 2.5, position 0.5 at 51.25 and position 0 at 100, which
        // leaves a stub of 5 pixels.
        const float m = h - 5.0f;
        top = 2.5f + (m - 2.5f) * (1.0f - t);
        // std::clamp needs its lower bound not to exceed the upper one, and m falls below 2.5 once
        // the height is under 7.5; min and max put the two in order.
        top = std::clamp(top, std::min(2.5f, m), std::max(2.5f, m));
        barWidth = w - 3.0f;
        barHeight = h - top;
    }
    else
    {
        // The same scheme lengthwise: for a width of 103, v is 100 and the bar is 2.5, 51.25 or
        // 100 wide at positions 0, 0.5 and 1. The bounds are ordered because v drops below 2.5 on
        // a very narrow slider.
        const float v = w - 3.0f;
        barWidth = 2.5f + (v - 2.5f) * t;
        barWidth = std::clamp(barWidth, std::min(2.5f, v), std::max(2.5f, v));
        top = 1.5f;
        barHeight = h - 3.0f;
    }

    const float a = model.dimmed ? 0.5f : 1.0f;
    if (!model.useCustomColour)
        g.setColour(schemeColour(0).brighter(1.0f).withAlpha(a));
    else if (!model.colour.empty())
        g.setColour(juce::Colour::fromString(model.colour).withAlpha(a));
    // A custom colour left empty keeps the outline colour.
    if (std::isfinite(top) && std::isfinite(barWidth) && std::isfinite(barHeight))
        g.fillRoundedRectangle(2.5f, top + 1.0f, barWidth - 2.0f, barHeight - 2.0f, 5.0f);

    g.setColour(schemeColour(2).withAlpha(a));
    g.setFont(static_cast<float>(model.captionFontHeight));
    if (hi > wi)
    {
        juce::Graphics::ScopedSaveState state(g);
        // A quarter turn anticlockwise about the centre, so the caption reads from bottom to top.
        // Its box is a square with the slider's height as its side, which gives the text the full
        // length of the slider. The saved state undoes the rotation before the disabled veil is
        // drawn.
        g.addTransform(juce::AffineTransform::rotation(-1.5707964f, w * 0.5f, h * 0.5f));
        // The caption's box starts on a whole pixel: half its height rounded down.
        const int x = static_cast<int>(-std::floor(static_cast<float>(hi) * 0.5f) + (w - 3.0f) * 0.5f);
        g.drawText(model.caption, juce::Rectangle<int>(x, 0, hi, hi), juce::Justification::centred, false);
    }
    else
    {
        g.drawText(model.caption, juce::Rectangle<int>(0, 0, wi, hi), juce::Justification::centred, false);
    }

    // Drawn last so that the translucent background veils the bar, outline and caption together.
    if (!model.enabled.value)
    {
        g.setColour(schemeColour(0).withAlpha(0.75f));
        g.fillRoundedRectangle(outer, 5.0f);
    }
}

// ---------------------------------------------------------------------------------------------
// NSwitch

NSwitch::NSwitch(ViewModel::NSwitch& m)
    : model(m),
      action_valueChanged([this] { dataChanged(); }),
      action_enabledChanged([this] { setEnabled(model.enabled); })
{
    JUCEImplementation impl;
    impl.fnPaint = [this](juce::Component& c, juce::Graphics& g) { paint(c, g); };
    installJUCEImplementation(*this, impl);

    // The index is stored before the action is performed, so a listener can read which segment was
    // hit. The release stores it again because the pointer may have moved to another segment since
    // the press.
    onHitDown = [this](const Hit& hit) {
        storeHitIndex(hit);
        model.down.perform();
    };
    onHitUp = [this](const Hit& hit) {
        storeHitIndex(hit);
        model.up.perform();
    };
    onHitDouble = [this](const Hit&) { model.doubleHit.perform(); };

    action_valueChanged.subscribeTo(model.valueChanged);
    // The model's flag is passed on to the view with setEnabled, and paint asks isEnabled(), not
    // the model. Without this subscription a change of the flag would not show.
    action_enabledChanged.subscribeTo(model.enabledChanged);
}

NSwitch::~NSwitch() = default;

// Converts x, a fraction of the width, to a segment number: with four options 0.6 gives 2.4 and so
// 2. A hit at exactly 1 gives 4, one past the last option, which paint leaves out. Without options
// the old index stays, but the caller still performs its action.
void NSwitch::storeHitIndex(const Hit& hit)
{
    const std::size_t n = model.options.size();
    if (n == 0)
        return;
    const float segments = hit.x / (1.0f / static_cast<float>(n));
    // Signed first: a hit left of the switch wraps to the largest unsigned values, defined.
    model.hitIndex = static_cast<std::uint64_t>(floorToSignedIndex(segments));
}

void NSwitch::paint(juce::Component& c, juce::Graphics& g)
{
    const int wi = c.getWidth();
    const int hi = c.getHeight();
    const std::size_t n = model.options.size();
    if (wi <= 1 || hi <= 1 || n == 0)
        return;
    const float h = static_cast<float>(hi);
    // The segment width keeps its fraction so that rounding does not add up: 100 pixels for three
    // options give 33.33 each, and the segments together still fill the width.
    const float sw = static_cast<float>(wi) / static_cast<float>(n);
    const bool disabled = !isEnabled();

    // A value or hit index outside the options (a hit that left the switch) lies past the
    // switch's edge; it is not drawn rather than handed to the renderer at a huge offset.
    if (model.value < n)
    {
        g.setColour(schemeColour(1).darker(disabled ? 3.0f : 0.0f));
        g.fillRoundedRectangle(static_cast<float>(model.value) * sw, 1.0f, sw, h - 2.0f, 5.0f);
    }
    if (isHit() && model.hitIndex < n)
    {
        g.setColour(schemeColour(2).withAlpha(0.33f));
        g.fillRoundedRectangle(static_cast<float>(model.hitIndex) * sw, 1.0f, sw, h - 2.0f, 5.0f);
    }

    // Outlines and texts come after the two fills, which would otherwise cover them. A disabled
    // switch darkens its texts less than its outlines, 1 against 3, so they remain easier to read.
    g.setColour(schemeColour(2).darker(disabled ? 3.0f : 0.0f));
    g.drawRoundedRectangle(outerRectangle(wi, hi), 5.0f, 1.0f);
    if (model.innerOutline)
        g.drawRoundedRectangle(innerRectangle(wi, hi), 3.0f, 1.0f);

    g.setColour(schemeColour(2).darker(disabled ? 1.0f : 0.0f));
    setSchemeFont(g, model.fontHeight);
    for (std::size_t i = 0; i < n; ++i)
    {
        // The start is computed from the fractional width and then cut to a whole pixel: at 33.33
        // per segment, the second text box starts at 34 and is 33 wide.
        const juce::Rectangle<int> area(static_cast<int>(static_cast<float>(i) * sw + 1.0f), 1, static_cast<int>(sw),
                                        hi - 2);
        g.drawText(model.options[i], area, juce::Justification::centred, false);
    }
}

// ---------------------------------------------------------------------------------------------
// TextSwitch

TextSwitch::TextSwitch(ViewModel::TextSwitch& m)
    : model(m),
      action_valueChanged([this] {
          // Held across both calls, so that neither function can be exchanged by another holder of
          // the mutex in between. It is a plain std::mutex, so neither function may lock it again
          // on this thread.
          std::lock_guard<std::mutex> lock(dataChangedMutex);
          onDataChanged();
          onViewImplementationResized();
      }),
      action_enabledChanged([this] { setEnabled(model.enabled); })
{
    JUCEImplementation impl;
    impl.fnPaint = [this](juce::Component& c, juce::Graphics& g) { paint(c, g); };
    installJUCEImplementation(*this, impl);

    onHitDown = [this](const Hit& hit) {
        // Exactly half counts as the left side. The side is stored before the action is performed,
        // and again on release, since a drag can cross the middle.
        model.hitRight = hit.x > 0.5f;
        model.down.perform();
    };
    onHitUp = [this](const Hit& hit) {
        model.hitRight = hit.x > 0.5f;
        model.up.perform();
    };

    action_valueChanged.subscribeTo(model.valueChanged);
    action_enabledChanged.subscribeTo(model.enabledChanged);
}

TextSwitch::~TextSwitch() = default;

void TextSwitch::paint(juce::Component& c, juce::Graphics& g)
{
    const int wi = c.getWidth();
    const int hi = c.getHeight();
    if (wi <= 1 || hi <= 1)
        return;
    const float w = static_cast<float>(wi);
    const float h = static_cast<float>(hi);
    const bool disabled = !isEnabled();

    // The halves meet at w / 2: for a width of 100 the left one runs from 1 to 50 and the right
    // one from 50 to 100. The value and the hit highlight share this shape, so they coincide when
    // the hit is on the active side.
    auto half = [&](bool right) {
        return right ? juce::Rectangle<float>(w / 2.0f, 1.0f, w / 2.0f, h - 2.0f)
                     : juce::Rectangle<float>(1.0f, 1.0f, w / 2.0f - 1.0f, h - 2.0f);
    };

    g.setColour(schemeColour(1).darker(disabled ? 3.0f : 0.0f));
    g.fillRoundedRectangle(half(model.on), 5.0f);
    if (isHit())
    {
        g.setColour(schemeColour(2).withAlpha(0.33f));
        g.fillRoundedRectangle(half(model.hitRight), 5.0f);
    }

    g.setColour(schemeColour(2).darker(disabled ? 3.0f : 0.0f));
    g.drawRoundedRectangle(outerRectangle(wi, hi), 5.0f, 1.0f);
    if (model.innerOutline)
        g.drawRoundedRectangle(innerRectangle(wi, hi), 3.0f, 1.0f);

    g.setColour(schemeColour(2).darker(disabled ? 1.0f : 0.0f));
    setSchemeFont(g, model.fontHeight);
    const int halfWidth = static_cast<int>(w / 2.0f - 1.0f);
    g.drawText(model.leftText, juce::Rectangle<int>(1, 1, halfWidth, hi - 2), juce::Justification::centred, false);
    g.drawText(model.rightText, juce::Rectangle<int>(static_cast<int>(w / 2.0f), 1, halfWidth, hi - 2),
               juce::Justification::centred, false);
}

// ---------------------------------------------------------------------------------------------
// IndexedOptionValue

IndexedOptionValue::IndexedOptionContentsView::IndexedOptionContentsView(ViewModel::IndexedOptionValue& m)
    : model(m),
      update_options([this] { dataChanged(); })
{
    JUCEImplementation impl;
    impl.fnPaint = [this](juce::Component& c, juce::Graphics& g) { paint(c, g); };
    installJUCEImplementation(*this, impl);

    onHitDown = [this](const Hit& hit) { hitDown(hit); };
}

IndexedOptionValue::IndexedOptionContentsView::~IndexedOptionContentsView() = default;

// Finds the row from the pixel position: at y 0.5 in a view 224 high with rows of 20, 112 / 20 is
// 5.6, so row 5. A zero row height gives infinity or NaN, which ends as a saturated index or -1
// and so selects nothing.
void IndexedOptionValue::IndexedOptionContentsView::hitDown(const Hit& hit)
{
    const double rowHeight = static_cast<double>(model.rowHeight);
    const double pixels = static_cast<double>(hit.y) * static_cast<double>(getFrame().height);
    // Rounded down in signed arithmetic: a hit above the first row is no row at all.
    const std::int64_t row = floorToSignedIndex(pixels / rowHeight);
    // A hit outside the rows keeps the earlier selection, yet chosen is performed all the same, so
    // listeners cannot take it as proof of a new choice.
    if (row >= 0 && static_cast<std::uint64_t>(row) < model.options.size())
        model.selected = row;
    model.chosen.perform();
    update_options.subscribeTo(model.optionsChanged);
}

void IndexedOptionValue::IndexedOptionContentsView::paint(juce::Component& c, juce::Graphics& g)
{
    const float w = static_cast<float>(c.getWidth());
    const float rh = static_cast<float>(model.rowHeight);
    g.setFont(ColorScheme::instance().font(static_cast<float>(model.optionFontHeight)));
    // A selection of -1 means none. Row 2 with a row height of 20 is highlighted from 41 to 59,
    // one pixel inside its row at top and bottom.
    if (model.selected != -1)
    {
        g.setColour(schemeColour(1));
        g.fillRoundedRectangle(1.0f, static_cast<float>(model.selected) * rh + 1.0f, w - 2.0f, rh - 2.0f, 5.0f);
    }
    for (std::size_t i = 0; i < model.options.size(); ++i)
    {
        // The sign is tested before the cast, since a negative selection would become a huge
        // unsigned number.
        const bool isSelected = model.selected >= 0 && static_cast<std::size_t>(model.selected) == i;
        g.setColour(schemeColour(isSelected ? 3 : 2));
        g.drawText(model.options[i], juce::Rectangle<float>(1.0f, rh * static_cast<float>(i), w - 2.0f, rh),
                   juce::Justification::centred, false);
    }
}

IndexedOptionValue::IndexedOptionValue(ViewModel::IndexedOptionValue& m)
    : model(m),
      contents(m),
      update_options([this] {
          // layoutContents, installed below as the resize function, runs with this mutex held when
          // the options change, so it must not lock dataChangedMutex itself.
          std::lock_guard<std::mutex> lock(dataChangedMutex);
          onDataChanged();
          onViewImplementationResized();
      }),
      liveness(std::make_shared<Liveness>())
{
    // Filled in before anything can ask for a layout, because layoutContents treats a null view as
    // one that is already gone.
    liveness->view = this;

    JUCEImplementation impl;
    impl.fnInit = [this](juce::Component& c) { init(c); };
    impl.fnPaint = [this](juce::Component& c, juce::Graphics& g) { paintOuter(c, g); };
    installJUCEImplementation(*this, impl);

    // Must be set before the subscription: the function of update_options calls it.
    onViewImplementationResized = [this] { layoutContents(); };

    update_options.subscribeTo(model.optionsChanged);
}

// First cuts off layouts still waiting in the message queue, which find a null view from here on.
// The members then go in reverse order of declaration: the subscription ends first, then the
// viewport goes with the component it owns, and contents, to which that component points, outlives
// both.
IndexedOptionValue::~IndexedOptionValue()
{
    {
        std::lock_guard<std::mutex> lock(liveness->mutex);
        liveness->view = nullptr;
    }
    // A JUCE component must not hold on to a look-and-feel beyond that object's life, so the link
    // is cut before the viewport is destroyed.
    viewport.setLookAndFeel(nullptr);
}

void IndexedOptionValue::init(juce::Component& c)
{
    c.addAndMakeVisible(viewport);
    // The viewport owns the contents component and drops the one of an earlier init.
    viewport.setViewedComponent(new VantaformComponent(&contents), true);
    viewport.setLookAndFeel(DefaultCommonLookAndFeel());
    contents.dataChanged();
    onResized();
}

void IndexedOptionValue::layoutContents()
{
    // The viewport is a JUCE component: an owner that announces new options from another
    // thread gets its layout on the message thread.
    if (!juce::MessageManager::existsAndIsCurrentThread())
    {
        std::lock_guard<std::mutex> lock(liveness->mutex);
        if (liveness->view == nullptr)
            return;
        // The callback holds its own share of the token, so the mutex and pointer remain valid
        // even if the view is destroyed before the message is delivered.
        juce::MessageManager::callAsync([token = liveness] {
            IndexedOptionValue* view = nullptr;
            {
                std::lock_guard<std::mutex> l(token->mutex);
                view = token->view;
            }
            // Now on the message thread, so the call passes the thread test and does the layout.
            // The pointer is used after the lock is released, which relies on the view being
            // destroyed on the message thread too.
            if (view != nullptr)
                view->layoutContents();
        });
        return;
    }

    const Frame f = getFrame();
    const double c = static_cast<double>(model.captionHeight);
    // Ten options of height 20 and a caption of 24 give 224: the rows plus spare space of one
    // caption height at the end. The limits keep a wrong count or height from producing a negative
    // or enormous component.
    const double contentHeight = std::clamp(
        static_cast<double>(model.options.size()) * static_cast<double>(model.rowHeight) + c, 0.0, 65536.0);
    const double contentWidth = std::clamp(std::trunc(static_cast<double>(f.width) - 2.0), 0.0, 65536.0);

    // Vertical scrolling only. For a height of 200 and a caption of 24 the viewport starts at 29
    // and is 161 high, so it ends at 190, within the frame that paintOuter draws.
    viewport.setScrollBarsShown(true, false);
    viewport.setBounds(0, toPixels(c + 5.0), static_cast<int>(contentWidth),
                       toPixels(static_cast<double>(f.height) - c - 15.0));
    contents.setFrame({ 3.0f, 0.0f, static_cast<float>(contentWidth), static_cast<float>(contentHeight) });
}

void IndexedOptionValue::paintOuter(juce::Component& comp, juce::Graphics& g)
{
    const float w = static_cast<float>(comp.getWidth());
    const float h = static_cast<float>(comp.getHeight());
    const float c = static_cast<float>(model.captionHeight);
    g.setColour(schemeColour(2));
    g.setFont(ColorScheme::instance().font(static_cast<float>(model.captionFontHeight)));
    g.drawText(model.caption, juce::Rectangle<float>(1.0f, 0.0f, w - 2.0f, c), juce::Justification::centred, false);
    // Starts 2.5 pixels below the caption and ends half a pixel above the bottom: with height 200
    // and caption 24 it runs from 26.5 to 199.5. The half pixels keep the one-pixel line sharp and
    // inside the component.
    g.drawRoundedRectangle(0.5f, c + 2.5f, w - 1.0f, h - c - 3.0f, 5.0f, 1.0f);
}

// ---------------------------------------------------------------------------------------------
// LED

LED::LED(ViewModel::LED& m, AnimationController& controller)
    : model(m),
      ledAnimation(
          [this] {
              AnimationBuilder::Build::Result r;
              // Half a sine wave: p of 0 gives 0, 0.5 gives full brightness and 1 gives
              // practically 0. The constant lies just below pi, so the result at 1 is a tiny
              // positive number and not a negative alpha.
              r.fnOnFrame = [this](const double& p) {
                  model.brightness = static_cast<float>(std::sin(p * 3.1415926));
                  // Under the mutex the bridge installs its functions with.
                  std::lock_guard<std::mutex> lock(dataChangedMutex);
                  onResized();
              };
              r.duration = blinkSeconds;
              return r;
          }(),
          controller),
      action_blink([this] {
          // The lamp is lit at once, before the first frame arrives. Stopping first makes a blink
          // that comes during an earlier one start over from the beginning.
          model.brightness = 1.0f;
          ledAnimation.stop();
          ledAnimation.start();
      })
{
    JUCEImplementation impl;
    impl.fnPaint = [this](juce::Component& c, juce::Graphics& g) { paint(c, g); };
    installJUCEImplementation(*this, impl);

    action_blink.subscribeWithoutUpdateTo(model.blink);
}

LED::~LED() = default;

void LED::paint(juce::Component& c, juce::Graphics& g)
{
    const int w = c.getWidth();
    const int h = c.getHeight();
    // The diameter is half the shorter side, cut to a whole pixel: a 31 by 20 view gives 10,
    // placed at 10.5 and 5.
    const float d = static_cast<float>(static_cast<int>(static_cast<float>(std::min(w, h)) * 0.5f));
    const juce::Rectangle<float> lamp((static_cast<float>(w) - d) * 0.5f, (static_cast<float>(h) - d) * 0.5f, d, d);
    g.setColour(schemeColour(2));
    g.drawEllipse(lamp, 1.0f);
    // Brightness serves as the alpha of the fill, so at 0 only the ring drawn before it can be
    // seen.
    g.setColour(juce::Colour::fromString(model.colour).withAlpha(model.brightness));
    g.fillEllipse(lamp);
}

// ---------------------------------------------------------------------------------------------
// Lines

HLine::HLine()
{
    JUCEImplementation impl;
    impl.fnPaint = [this](juce::Component& c, juce::Graphics& g) { paint(c, g); };
    installJUCEImplementation(*this, impl);
}

HLine::~HLine() = default;

void HLine::paint(juce::Component& c, juce::Graphics& g)
{
    const float w = static_cast<float>(c.getWidth());
    const float h = static_cast<float>(c.getHeight());
    g.setColour(schemeColour(2));
    // One pixel thick and centred on the middle of the height, whatever height the view is given.
    // With no model there is nothing to subscribe to.
    g.drawLine(0.0f, h * 0.5f, w, h * 0.5f, 1.0f);
}

VLine::VLine()
{
    JUCEImplementation impl;
    impl.fnPaint = [this](juce::Component& c, juce::Graphics& g) { paint(c, g); };
    installJUCEImplementation(*this, impl);
}

VLine::~VLine() = default;

void VLine::paint(juce::Component& c, juce::Graphics& g)
{
    const float w = static_cast<float>(c.getWidth());
    const float h = static_cast<float>(c.getHeight());
    g.setColour(schemeColour(2));
    // The upright counterpart of HLine: centred on the width and running the full height.
    g.drawLine(w * 0.5f, 0.0f, w * 0.5f, h, 1.0f);
}

} // namespace Vantaform::View
