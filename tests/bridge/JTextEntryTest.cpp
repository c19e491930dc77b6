/*
 * Drives the text and number entry views through their JUCE editors and checks what is shown, what
 * the model holds and how often `committed` and `reverted` were performed. A test builds a view on
 * a model, puts text into the editor and ends the entry with Return, Escape or a loss of focus.
 * JUCE handles part of this from the message queue, so the helpers run the queue before a test
 * looks at the outcome. Number reading and formatting are tested as plain functions. Other tests
 * put the views into a bridge component to check layout, painted pixels and mouse handling.
 */
#include "framework/juce/JColorScheme.h"
#include "framework/juce/JCommonTextWidgets.h"
#include "framework/juce/JVantaformComponent.h"

#include "tests/bridge/JBridgeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Vantaform;
using BridgeTest::mouseEventAt;
using BridgeTest::pump;

namespace
{

// Counts performances of an action.
struct Counter
{
    // The lambda holds `this`, so a counter must not be moved or copied. Subscribing without an
    // update makes the count start at zero.
    explicit Counter(Action& a) : fn([this] { ++count; }) { fn.subscribeWithoutUpdateTo(a); }
    int count = 0;
    ActionFunction fn;
};

// As the views do, with the change notification on. JUCE then writes the editor's text value
// back into the editor from the message queue, so the queue runs before anything is typed.
void setText(juce::TextEditor& editor, const std::string& text)
{
    editor.setText(juce::String(text), true);
    pump();
}

// Sends one key press per character, without modifiers, so the text lands at the caret and passes
// the editor's character restriction. Meant for ASCII, since each byte becomes a key of its own.
void type(juce::TextEditor& editor, const std::string& text)
{
    for (char c : text)
        editor.keyPressed(juce::KeyPress(static_cast<int>(c), juce::ModifierKeys(), static_cast<juce::juce_wchar>(c)));
}

// Return and Escape reach the callbacks through the message queue, as in the application.
void press(juce::TextEditor& editor, int keyCode)
{
    editor.keyPressed(juce::KeyPress(keyCode));
    pump();
}

// Calls the handler directly, so no window and no real keyboard focus are needed. The reaction
// arrives through the queue.
void loseFocus(juce::TextEditor& editor)
{
    editor.focusLost(juce::Component::focusChangedDirectly);
    pump();
}

std::string textOf(const juce::TextEditor& editor)
{
    return editor.getText().toStdString();
}

// JUCE is started for each test and shut down after it. The `TextEntryNumbers` tests do without it
// because they call plain functions.
class TextEntryTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
};

} // namespace

// Leading white space and one sign are accepted, and reading stops at the first character that
// does not fit: "12-3" gives 12. Without a digit directly after the optional sign there is no
// result. A number outside 32 bits also gives none instead of being clamped, as 2147483648 shows,
// one above the maximum.
TEST(TextEntryNumbers, ReadLeadingInt32)
{
    struct Case
    {
        const char* text;
        std::optional<std::int32_t> expected;
    };
    const Case cases[] = {
        { "42", 42 },
        { " \t\n-7", -7 },
        { "12-3", 12 },
        { "+5", 5 },
        { "-0", 0 },
        { "2147483647", std::numeric_limits<std::int32_t>::max() },
        { "-2147483648", std::numeric_limits<std::int32_t>::min() },
        { "2147483648", std::nullopt },
        { "99999999999", std::nullopt },
        { "", std::nullopt },
        { "-", std::nullopt },
        { "--5", std::nullopt },
        { "+-5", std::nullopt },
        { "abc", std::nullopt },
    };
    // The text is quoted in the failure message so that empty and blank inputs can be recognised.
    for (const Case& c : cases)
        EXPECT_EQ(View::readLeadingInt32(c.text), c.expected) << '"' << c.text << '"';
}

// Digits on one side of the point are enough, so ".5" and "7." are read while "." is not. "1.5.3"
// stops at the second point and gives 1.5. "1e99" lies beyond the largest float, about 3.4e38, and
// gives no result instead of infinity.
TEST(TextEntryNumbers, ReadLeadingFloat)
{
    struct Case
    {
        const char* text;
        std::optional<float> expected;
    };
    const Case cases[] = {
        { "2.5", 2.5f },          { "  -0.25abc", -0.25f }, { "1.5.3", 1.5f },     { ".5", 0.5f },
        { "7.", 7.0f },           { "12-3", 12.0f },        { "0.1", 0.1f },       { "1e3", 1000.0f },
        { "1e99", std::nullopt }, { "", std::nullopt },     { ".", std::nullopt }, { "-", std::nullopt },
        { "-.", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(View::readLeadingFloat(c.text), c.expected) << '"' << c.text << '"';
}

TEST(TextEntryNumbers, FormatsLikePrintfInTheCLocale)
{
    // The list covers the sign of negative zero, values close to a rounding edge at the sixth
    // decimal, and the largest and smallest positive floats.
    const float values[] = { 0.0f,
                             -0.0f,
                             1.5f,
                             -2.25f,
                             0.1f,
                             1.0f / 3.0f,
                             0.0000005f,
                             0.0000015f,
                             123456.789f,
                             1e10f,
                             -1e20f,
                             std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::denorm_min() };
    for (float v : values)
    {
        // The longest text comes from the largest float: 39 digits, the point and 6 decimals make
        // 46 characters, plus the terminating zero.
        char expected[64];
        std::snprintf(expected, sizeof(expected), "%f", static_cast<double>(v));
        EXPECT_EQ(View::formatFloatSixDecimals(v), expected);
    }
    EXPECT_EQ(View::formatFloatSixDecimals(2.5f), "2.500000");
    EXPECT_EQ(View::formatInt32(-42), "-42");
    // The smallest value has no positive counterpart in 32 bits, so a formatter that simply
    // negates its input would fail here.
    EXPECT_EQ(View::formatInt32(std::numeric_limits<std::int32_t>::min()), "-2147483648");
}

// A process locale with a decimal comma changes neither what is shown nor what is read.
TEST_F(TextEntryTest, FloatInputIgnoresTheProcessLocale)
{
    // Copied into a string, because a later `setlocale` call may overwrite the text behind the
    // returned pointer.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // The name of the locale differs between systems, so two spellings are tried. A failed
    // `setlocale` changes nothing, so the skip has nothing to restore.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && std::setlocale(LC_ALL, "de_DE.utf8") == nullptr)
        GTEST_SKIP() << "no German locale installed";

    ViewModel::FloatInput m;
    m.value = 2.5f;
    View::FloatInput v(m);
    const std::string shown = textOf(v.editor);
    // Locale-dependent C functions would stop at the point here and read 3.
    setText(v.editor, "3.25");
    press(v.editor, juce::KeyPress::returnKey);
    const float read = m.value;
    // Both results are already in local variables, so the locale is restored before anything is
    // compared.
    std::setlocale(LC_ALL, saved.c_str());

    EXPECT_EQ(shown, "2.500000");
    EXPECT_EQ(read, 3.25f);
}

TEST_F(TextEntryTest, IntegerInputCommitsAndReverts)
{
    ViewModel::IntegerInput m;
    Counter committed(m.committed), reverted(m.reverted);
    View::IntegerInput v(m);
    EXPECT_EQ(textOf(v.editor), "0");

    // The editor still shows "0". It is emptied so that the typed digits stand alone.
    setText(v.editor, "");
    type(v.editor, "42");
    press(v.editor, juce::KeyPress::returnKey);
    EXPECT_EQ(m.value, 42);
    EXPECT_EQ(committed.count, 1);
    EXPECT_EQ(reverted.count, 0);

    // The digit joins the committed text, giving "427". Escape then drops the whole entry and
    // shows the stored 42 again, and the model never sees 427.
    type(v.editor, "7");
    EXPECT_EQ(textOf(v.editor), "427");
    press(v.editor, juce::KeyPress::escapeKey);
    EXPECT_EQ(textOf(v.editor), "42");
    EXPECT_EQ(m.value, 42);
    EXPECT_EQ(reverted.count, 1);

    m.value = -9;
    // Performing `update` makes the view show the model's value again, here one that was set from
    // outside the editor.
    m.update.perform();
    EXPECT_EQ(textOf(v.editor), "-9");
}

// Return on a text that starts with a number stores that number and performs `committed`. On any
// other text it keeps the stored 5, shows it again and performs `reverted`.
TEST_F(TextEntryTest, NumberInputReturnTable)
{
    struct Case
    {
        const char* text;
        std::int32_t expected;
        bool commits; // otherwise the entry is abandoned and the stored value shown again
    };
    const Case cases[] = {
        { "12-3", 12, true },        { "-2147483648", std::numeric_limits<std::int32_t>::min(), true },
        { "-", 5, false },           { "", 5, false },
        { "99999999999", 5, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        ViewModel::IntegerInput m;
        // A value that none of the texts contain, so that a kept value cannot be mistaken for one
        // that was read.
        m.value = 5;
        Counter committed(m.committed), reverted(m.reverted);
        View::IntegerInput v(m);
        setText(v.editor, c.text);
        press(v.editor, juce::KeyPress::returnKey);
        EXPECT_EQ(m.value, c.expected);
        // Exactly one of the two actions is performed per entry, and never both.
        EXPECT_EQ(committed.count, c.commits ? 1 : 0);
        EXPECT_EQ(reverted.count, c.commits ? 0 : 1);
        if (!c.commits)
        {
            EXPECT_EQ(textOf(v.editor), "5");
        }
    }
}

TEST_F(TextEntryTest, TypingIsRestrictedToNumberCharacters)
{
    ViewModel::IntegerInput im;
    View::IntegerInput iv(im);
    setText(iv.editor, "");
    // The letter and the point are dropped, while the minus sign is accepted at any place. The
    // result "42-" is therefore possible and is left to the reading function, which gives 42.
    type(iv.editor, "4a2.-");
    EXPECT_EQ(textOf(iv.editor), "42-");
    setText(iv.editor, "");
    // Thirteen digits are typed and twelve arrive. The limit leaves room for the longest 32-bit
    // number, which has eleven characters with its sign.
    type(iv.editor, "1234567890123");
    EXPECT_EQ(textOf(iv.editor), "123456789012");

    ViewModel::FloatInput fm;
    View::FloatInput fv(fm);
    setText(fv.editor, "");
    // The point is allowed here, but "e" and "x" are dropped. An exponent can thus be read but not
    // typed.
    type(fv.editor, "-1.5e3x");
    EXPECT_EQ(textOf(fv.editor), "-1.53");

    // A plain text entry takes anything.
    ViewModel::TextInput tm;
    View::TextInput tv(tm);
    // Lets the editor finish with its initial text before keys arrive, for the reason given at
    // `setText`.
    pump();
    type(tv.editor, "a1.-e");
    EXPECT_EQ(textOf(tv.editor), "a1.-e");
}

TEST_F(TextEntryTest, FloatInputShowsSixDecimals)
{
    ViewModel::FloatInput m;
    m.value = 2.5f;
    Counter committed(m.committed), reverted(m.reverted);
    View::FloatInput v(m);
    EXPECT_EQ(textOf(v.editor), "2.500000");

    m.value = 1.25f;
    m.update.perform();
    EXPECT_EQ(textOf(v.editor), "1.250000");

    setText(v.editor, "3.75");
    press(v.editor, juce::KeyPress::returnKey);
    EXPECT_EQ(m.value, 3.75f);
    EXPECT_EQ(committed.count, 1);

    // A lone point has no digits, so Return counts as a revert and brings back the stored 3.75.
    setText(v.editor, ".");
    press(v.editor, juce::KeyPress::returnKey);
    EXPECT_EQ(m.value, 3.75f);
    EXPECT_EQ(textOf(v.editor), "3.750000");
    EXPECT_EQ(reverted.count, 1);

    // With the added digit the text would still be a readable number. Losing the focus drops it
    // all the same, since only Return stores an entry.
    type(v.editor, "9");
    loseFocus(v.editor);
    EXPECT_EQ(textOf(v.editor), "3.750000");
    EXPECT_EQ(reverted.count, 2);
}

TEST_F(TextEntryTest, TextInputRevertsOnFocusLossAndCommitsOnReturn)
{
    ViewModel::TextInput m;
    m.text = "hello";
    Counter committed(m.committed), reverted(m.reverted);
    View::TextInput v(m);
    pump();
    EXPECT_EQ(textOf(v.editor), "hello");

    // The caret is moved so that the typed text is appended to "hello".
    v.editor.moveCaretToEnd();
    type(v.editor, " world");
    EXPECT_EQ(textOf(v.editor), "hello world");
    loseFocus(v.editor);
    EXPECT_EQ(textOf(v.editor), "hello");
    EXPECT_EQ(m.text, "hello");
    EXPECT_EQ(reverted.count, 1);

    setText(v.editor, "abc");
    press(v.editor, juce::KeyPress::returnKey);
    EXPECT_EQ(m.text, "abc");
    EXPECT_EQ(committed.count, 1);
}

// An exception thrown by a subscriber stays inside the editor callback.
TEST_F(TextEntryTest, ExceptionFromASubscriberDoesNotLeaveTheCallback)
{
    ViewModel::IntegerInput m;
    ActionFunction thrower([] { throw std::runtime_error("subscriber failed"); });
    thrower.subscribeWithoutUpdateTo(m.committed);
    // Throws a plain character pointer, which is not a `std::exception`, so the callback has to
    // stop exceptions of other types too.
    ActionFunction throwsText([] { throw "plain text"; });
    throwsText.subscribeWithoutUpdateTo(m.reverted);
    View::IntegerInput v(m);
    setText(v.editor, "8");
    // The callback is called directly and not by way of the queue, so an escaping exception would
    // surface in this very expression.
    EXPECT_NO_THROW(v.editor.onReturnKey());
    // The value is stored before `committed` is performed, so the failing subscriber does not undo
    // the entry.
    EXPECT_EQ(m.value, 8);
    EXPECT_NO_THROW(v.editor.onEscapeKey());
}

TEST_F(TextEntryTest, EditorCoversTheViewAndJoinsEachNewComponent)
{
    ViewModel::TextInput m;
    m.text = "hello";
    View::TextInput v(m);

    auto comp = std::make_unique<VantaformComponent>(&v);
    // The fractions are cut off, not rounded: 100.7 by 24.9 becomes an editor of 100 by 24.
    v.setFrame({ 0.0f, 0.0f, 100.7f, 24.9f });
    // Neither building the component nor setting the frame attaches the editor. It joins when the
    // component is painted.
    EXPECT_EQ(v.editor.getParentComponent(), nullptr);
    BridgeTest::paintToImage(*comp);
    EXPECT_EQ(v.editor.getParentComponent(), comp.get());
    EXPECT_TRUE(v.editor.isVisible());
    EXPECT_EQ(v.editor.getBounds(), juce::Rectangle<int>(0, 0, 100, 24));

    // A second window over the same view gets the editor too.
    comp.reset();
    // The editor is a member of the view and outlives the first component, so it can be attached
    // to another one.
    VantaformComponent again(&v);
    v.setFrame({ 0, 0, 80, 20 });
    BridgeTest::paintToImage(again);
    EXPECT_EQ(v.editor.getParentComponent(), &again);
    EXPECT_EQ(v.editor.getBounds(), juce::Rectangle<int>(0, 0, 80, 20));
}

TEST_F(TextEntryTest, LabelWithTextInputEditsOnDoubleHit)
{
    ViewModel::LabelWithTextInput m;
    m.text = "name";
    Counter committed(m.committed), reverted(m.reverted);
    View::LabelWithTextInput v(m);
    VantaformComponent comp(&v);
    v.setFrame({ 0, 0, 120, 30 });
    pump();

    // Here the editor is already a child of the component without any painting, but it stays
    // hidden until a double click.
    EXPECT_EQ(v.editor.getParentComponent(), &comp);
    EXPECT_FALSE(v.editor.isVisible());
    EXPECT_EQ(v.editor.getBounds(), juce::Rectangle<int>(0, 0, 120, 30));

    // A single click must not open the editor.
    comp.mouseDown(mouseEventAt(comp, { 10, 10 }));
    comp.mouseUp(mouseEventAt(comp, { 10, 10 }));
    EXPECT_FALSE(v.editor.isVisible());

    // The final 2 is the click count of the event.
    comp.mouseDoubleClick(mouseEventAt(comp, { 10, 10 }, 2));
    EXPECT_TRUE(v.editor.isVisible());
    setText(v.editor, "abc");
    press(v.editor, juce::KeyPress::returnKey);
    EXPECT_EQ(m.text, "abc");
    EXPECT_FALSE(v.editor.isVisible());
    EXPECT_EQ(committed.count, 1);
    // The focus loss that follows hiding the editor is no second answer.
    loseFocus(v.editor);
    // Return has already ended this entry, so the count must still be zero.
    EXPECT_EQ(reverted.count, 0);

    comp.mouseDoubleClick(mouseEventAt(comp, { 10, 10 }, 2));
    v.editor.moveCaretToEnd();
    type(v.editor, "zz");
    press(v.editor, juce::KeyPress::escapeKey);
    EXPECT_FALSE(v.editor.isVisible());
    EXPECT_EQ(m.text, "abc");
    EXPECT_EQ(reverted.count, 1);
    // The abandoned text stays in the editor until the model's update.
    EXPECT_EQ(textOf(v.editor), "abczz");
    m.update.perform();
    EXPECT_EQ(textOf(v.editor), "abc");

    comp.mouseDoubleClick(mouseEventAt(comp, { 10, 10 }, 2));
    // Unlike the focus loss after Return, this one comes while the editor is open. It ends the
    // entry as a revert.
    loseFocus(v.editor);
    EXPECT_FALSE(v.editor.isVisible());
    EXPECT_EQ(reverted.count, 2);
}

TEST_F(TextEntryTest, LabelFaceFollowsTheAlignment)
{
    // The embedded font makes the pixel positions independent of the fonts installed on the
    // machine.
    Vantaform::ColorScheme::instance().useEmbeddedFont();
    const juce::Colour textColour = Vantaform::ColorScheme::instance().colors[2];
    struct Case
    {
        std::int32_t horizontal;
        std::int32_t vertical;
        juce::Rectangle<int> inked;
        juce::Rectangle<int> blank;
    };
    // 200 x 60: the text sits in one corner or the middle of the left edge.
    const Case cases[] = {
        { 0, 1, { 0, 15, 60, 30 }, { 120, 0, 80, 60 } },
        { 2, 0, { 140, 0, 60, 30 }, { 0, 0, 80, 60 } },
        { 0, 2, { 0, 30, 60, 30 }, { 0, 0, 200, 20 } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.horizontal << "," << c.vertical);
        ViewModel::LabelWithTextInput m;
        m.text = "Wide";
        m.fontHeight = 20.0f;
        m.horizontalAlignment = c.horizontal;
        m.verticalAlignment = c.vertical;
        View::LabelWithTextInput v(m);
        VantaformComponent comp(&v);
        v.setFrame({ 0, 0, 200, 60 });
        const juce::Image image = BridgeTest::paintToImage(comp, juce::Colours::black);

        // Counts the pixels that stand out from the black background. The threshold leaves out the
        // faintest edges of the glyphs.
        auto inkIn = [&](juce::Rectangle<int> r) {
            int n = 0;
            for (int y = r.getY(); y < r.getBottom(); ++y)
                for (int x = r.getX(); x < r.getRight(); ++x)
                    if (image.getPixelAt(x, y).getBrightness() > 0.3f)
                        ++n;
            return n;
        };
        EXPECT_GT(inkIn(c.inked), 20);
        EXPECT_EQ(inkIn(c.blank), 0);
        // The face is drawn in the scheme's text colour.
        bool sawTextColour = false;
        // Smoothed glyph edges mix with the background, so a single pixel of the exact colour is
        // enough and ends the search.
        for (int y = 0; y < 60 && !sawTextColour; ++y)
            for (int x = 0; x < 200 && !sawTextColour; ++x)
                sawTextColour = image.getPixelAt(x, y) == textColour.withAlpha(1.0f);
        EXPECT_TRUE(sawTextColour);
    }
}

TEST_F(TextEntryTest, LongLabelTextIsSqueezedToFit)
{
    Vantaform::ColorScheme::instance().useEmbeddedFont();
    ViewModel::LabelWithTextInput m;
    m.fontHeight = 20.0f;
    m.horizontalAlignment = 0;
    m.text = "Squeeze";
    View::LabelWithTextInput v(m);
    VantaformComponent comp(&v);
    // Measured with the same font and height that the label uses. Both have to change together, or
    // the width below no longer matches the text.
    const float natural = Vantaform::ColorScheme::instance().font(20.0f).getStringWidthFloat("Squeeze");
    // A little narrower than the text: squeezed, not cut with an ellipsis, so the last glyph
    // still reaches the right edge.
    const int width = static_cast<int>(natural * 0.85f);
    v.setFrame({ 0, 0, static_cast<float>(width), 30 });
    const juce::Image image = BridgeTest::paintToImage(comp, juce::Colours::black);
    // Stays at -1 if nothing was drawn, which also fails the check at the end.
    int rightmost = -1;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < width; ++x)
            if (image.getPixelAt(x, y).getBrightness() > 0.3f)
                rightmost = std::max(rightmost, x);
    // The last lit column must be one of the five at the right edge. With a width of 85 that means
    // column 80 or higher.
    EXPECT_GT(rightmost, width - 6);
}

TEST_F(TextEntryTest, TextInputPaintShowsTheEditorsText)
{
    auto render = [](const std::string& text) {
        ViewModel::TextInput m;
        m.text = text;
        View::TextInput v(m);
        VantaformComponent comp(&v);
        v.setFrame({ 0, 0, 160, 30 });
        return BridgeTest::paintToImage(comp, juce::Colours::black);
    };
    // The same view is painted with and without text, so the frame and the background cancel out
    // and the text alone makes a difference.
    const juce::Image withText = render("hello");
    const juce::Image empty = render("");
    int differing = 0;
    // The compared area keeps away from the borders of the view.
    for (int y = 5; y < 25; ++y)
        for (int x = 40; x < 120; ++x)
            if (withText.getPixelAt(x, y) != empty.getPixelAt(x, y))
                ++differing;
    EXPECT_GT(differing, 20);
}

TEST_F(TextEntryTest, UpdateFromAWorkerIsPostedAndDroppedOnceTheViewIsGone)
{
    ViewModel::IntegerInput m;
    auto v = std::make_unique<View::IntegerInput>(m);
    std::thread([&] {
        m.value = 5;
        m.update.perform();
    }).join();
    // The worker has finished, yet the editor still shows the old text: the refresh waits in the
    // queue for the message thread.
    EXPECT_EQ(textOf(v->editor), "0");
    EXPECT_TRUE(BridgeTest::pumpUntil([&] { return textOf(v->editor) == "5"; }));

    std::thread([&] {
        m.value = 6;
        m.update.perform();
    }).join();
    // The view is destroyed while the second update is still queued. Running the queue afterwards
    // must not reach the dead view.
    v.reset();
    pump(50);
    // The destroyed view's function is gone from the model.
    EXPECT_EQ(m.update.subscriberCount(), 0u);
}

TEST_F(TextEntryTest, NumpadLaysOutSixRowsOfKeys)
{
    ViewModel::Numpad m;
    m.slider.maximum = 1.0f;
    View::Numpad pad(m);
    VantaformComponent comp(&pad);
    // With a height of 400 a row takes 40. The six rows end at 240, the filling spacer reaches 360
    // and the bottom spacer takes the last 40.
    comp.setBounds(0, 0, 200, 400);

    const std::vector<ViewBase*> rows { pad.slider.get(), pad.displayRow.get(), pad.row1.get(),
                                        pad.row2.get(),   pad.row3.get(),       pad.row4.get() };
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE(i);
        auto* rowComp = comp.getChildFor(*rows[i]);
        ASSERT_NE(rowComp, nullptr);
        EXPECT_EQ(rowComp->getBounds(), juce::Rectangle<int>(0, static_cast<int>(i) * 40, 200, 40));
    }
    EXPECT_EQ(comp.getChildFor(pad.fillSpacer)->getBounds(), juce::Rectangle<int>(0, 240, 200, 120));
    EXPECT_EQ(comp.getChildFor(pad.bottomSpacer)->getBounds(), juce::Rectangle<int>(0, 360, 200, 40));

    // Keys share a row's width; each shows the model the record places there.
    struct Key
    {
        View::Numpad::KeyRow* row;
        View::Button* view;
        ViewModel::Button* model;
        int x;
    };
    // Three keys share 200 pixels, about 66.67 each. Their left edges at 66.67 and 133.33 are cut
    // to 66 and 133, which is why the width below may be off by one.
    const Key keys[] = {
        { pad.row1.get(), pad.row1->left.get(), &m.key1, 0 },
        { pad.row1.get(), pad.row1->middle.get(), &m.key2, 66 },
        { pad.row1.get(), pad.row1->right.get(), &m.key3, 133 },
        { pad.row2.get(), pad.row2->left.get(), &m.key4, 0 },
        { pad.row3.get(), pad.row3->right.get(), &m.key9, 133 },
        { pad.row4.get(), pad.row4->left.get(), &m.keyLeft, 0 },
        { pad.row4.get(), pad.row4->middle.get(), &m.key0, 66 },
        { pad.row4.get(), pad.row4->right.get(), &m.keyRight, 133 },
    };
    for (const Key& k : keys)
    {
        SCOPED_TRACE(k.x);
        // Addresses are compared, so the key must refer to the very model in the record and not to
        // an equal one.
        EXPECT_EQ(&k.view->model, k.model);
        // A key's component is a child of its row's component, so the lookup takes two steps and
        // the x position is relative to the row.
        auto* keyComp = comp.getChildFor(*k.row)->getChildFor(*k.view);
        ASSERT_NE(keyComp, nullptr);
        EXPECT_EQ(keyComp->getX(), k.x);
        EXPECT_NEAR(keyComp->getWidth(), 66, 1);
        EXPECT_EQ(keyComp->getHeight(), 40);
    }

    auto* display = comp.getChildFor(*pad.displayRow);
    EXPECT_EQ(&pad.displayRow->display->model, &m.display);
    EXPECT_EQ(&pad.displayRow->key->model, &m.displayKey);
    // The display ends at 156 and the key starts at 160, which leaves a gap of 4 in the 200
    // pixels: 156 + 4 + 40.
    EXPECT_EQ(display->getChildFor(*pad.displayRow->display)->getBounds(), juce::Rectangle<int>(0, 0, 156, 40));
    EXPECT_EQ(display->getChildFor(*pad.displayRow->key)->getBounds(), juce::Rectangle<int>(160, 0, 40, 40));

    // A press on the middle key of the fourth row is the press of that key's model.
    Counter key0Down(m.key0.down);
    auto* key0Comp = comp.getChildFor(*pad.row4)->getChildFor(*pad.row4->middle);
    key0Comp->mouseDown(mouseEventAt(*key0Comp, { 10, 10 }));
    EXPECT_EQ(key0Down.count, 1);
}
