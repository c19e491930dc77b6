/*
 * Implements text entry views over JUCE editors, and a keypad. In the entry views Return moves the
 * editor's text into the model and performs committed, while Escape or loss of focus performs
 * reverted and leaves the model alone. Performing the model's update travels the other way and
 * reloads the editor, through a posted call when it happens off the message thread. A token shared
 * between the view and such calls tells them whether the editor still exists, which is why each
 * entry view's destructor retires it first. The keypad only nests layouts of standard views over
 * parts of its model.
 */
#include "framework/juce/JCommonTextWidgets.h"

#include "framework/juce/JColorScheme.h"
#include "framework/juce/JVantaformComponent.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <system_error>

namespace Vantaform::View
{

namespace
{

// The C locale's white space; isspace would follow the process locale.
bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Skips leading white space and a plus sign that starts a number (from_chars takes neither).
const char* numberStart(std::string_view text)
{
    const char* p = text.data();
    const char* end = p + text.size();
    // Text of nothing but white space ends at its end, and the empty range then makes from_chars
    // fail.
    while (p != end && isAsciiSpace(*p))
        ++p;
    // The plus is dropped only when no second sign follows: "+5" reads as 5, while "+-5" keeps its
    // plus and so forms no number instead of becoming -5.
    if (p != end && *p == '+' && p + 1 != end && p[1] != '-' && p[1] != '+')
        ++p;
    return p;
}

int truncToPixels(float v)
{
    // Converting a float beyond int's range is undefined, so sizes are clamped to 16777216, which
    // both types hold exactly.
    constexpr float limit = 1 << 24;
    // Must come before the clamp: fmin ignores a NaN operand and would turn it into the upper
    // limit.
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::fmax(-limit, std::fmin(limit, v)));
}

// An exception must not unwind into JUCE's event loop; the entry is simply left as it is.
template <typename F>
void guarded(const char* where, F&& fn) noexcept
{
    // The function is noexcept, so anything not caught here would end the process. Steps that ran
    // before the throw stay done: when committed throws, the model already holds the new value.
    try
    {
        fn();
    }
    catch (const std::exception& e)
    {
        juce::Logger::writeToLog(juce::String(where) + ": " + e.what());
    }
    catch (const char* text)
    {
        juce::Logger::writeToLog(juce::String(where) + ": " + text);
    }
    catch (...)
    {
        juce::Logger::writeToLog(juce::String(where) + ": unknown exception");
    }
}

// Sets the editor's text on the message thread; from any other thread the text is posted and
// set there unless the view has gone in between.
void setEditorText(juce::TextEditor& editor, const std::shared_ptr<detail::EditorLiveness>& token, std::string text)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // The lock is held through setText so that the view cannot retire halfway. The mutex is
        // not recursive, so nothing setText calls directly may come back here for the same view.
        std::lock_guard<std::mutex> lock(token->mutex);
        if (token->alive)
            editor.setText(juce::String(text), true);
        return;
    }
    // The token is captured by value and keeps the mutex alive after the view is gone; the editor
    // is only a reference and may be touched only once alive has been checked under the lock. The
    // text is owned by the call, so the model is not read later.
    juce::MessageManager::callAsync([&editor, token, text = std::move(text)] {
        std::lock_guard<std::mutex> lock(token->mutex);
        if (token->alive)
            editor.setText(juce::String(text), true);
    });
}

// Waits for a setText in progress; once it returns, no posted call touches the editor again. It
// must therefore run before the editor is destroyed, as it does in a destructor's body, which
// precedes the destruction of members.
void retire(const std::shared_ptr<detail::EditorLiveness>& token)
{
    std::lock_guard<std::mutex> lock(token->mutex);
    token->alive = false;
}

// The editor covers the whole view.
void fitEditor(ViewBase& view, juce::TextEditor& editor)
{
    const Frame f = view.getFrame();
    editor.setBounds(0, 0, truncToPixels(f.width), truncToPixels(f.height));
}

// The always-shown editors join their bridge component on its first paint, and again after
// a new component was built for the view.
void showEditorIn(juce::Component& component, juce::TextEditor& editor)
{
    if (!editor.isVisible() || editor.getParentComponent() != &component)
        component.addAndMakeVisible(editor);
}

void installEditorOnly(ViewBase& view, juce::TextEditor& editor)
{
    JUCEImplementation impl;
    // Nothing is drawn here; the editor paints itself as a child of the component.
    impl.fnPaint = [&editor](juce::Component& c, juce::Graphics&) { showEditorIn(c, editor); };
    installJUCEImplementation(view, impl);
    view.onViewImplementationResized = [&view, &editor] { fitEditor(view, editor); };
}

// Registers the view with the layout by reference and gives ownership back to the caller, who
// stores it in a member. Views are added in the order of the calls.
template <typename V>
std::unique_ptr<V> addToLayout(LayoutViewCommon& layout, std::unique_ptr<V> view, const LayoutValue& value)
{
    LayoutElement::Build(layout).withView(*view).setValue(value);
    return view;
}

} // namespace

// Text after the number is ignored: "12ab" gives 12. "abc" and "2147483648", one above the
// maximum, both give an empty result.
std::optional<std::int32_t> readLeadingInt32(std::string_view text)
{
    const char* first = numberStart(text);
    const char* end = text.data() + text.size();
    std::int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(first, end, value, 10);
    if (ec != std::errc())
        return std::nullopt;
    return value;
}

std::optional<float> readLeadingFloat(std::string_view text)
{
    const char* first = numberStart(text);
    const char* end = text.data() + text.size();
    float value = 0.0f;
    // The general format also takes exponents, so "2e3x" gives 2000. The decimal separator is the
    // point under every locale, so "1,5" gives 1.
    const auto [ptr, ec] = std::from_chars(first, end, value, std::chars_format::general);
    if (ec != std::errc())
        return std::nullopt;
    return value;
}

std::string formatInt32(std::int32_t value)
{
    // The longest value, -2147483648, takes 11 characters.
    char buffer[16];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value);
    // to_chars writes no terminator, so the string is built from the range it filled.
    return std::string(buffer, ec == std::errc() ? ptr : buffer);
}

std::string formatFloatSixDecimals(float value)
{
    // The largest float has 39 digits before the point.
    char buffer[64];
    // Widening to double is exact, so the digits are those of the float itself; 0.0000001 comes
    // out as "0.000000".
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof(buffer), static_cast<double>(value),
                                         std::chars_format::fixed, 6);
    return std::string(buffer, ec == std::errc() ? ptr : buffer);
}

// ---------------------------------------------------------------------------------------------
// TextInput

TextInput::TextInput(ViewModel::TextInput& m)
    : model(m),
      liveness(std::make_shared<detail::EditorLiveness>()),
      action_repaint([this] {
          dataChanged();
          setEditorText(editor, liveness, model.text);
      })
{
    editor.setJustification(juce::Justification::centred);
    editor.onReturnKey = [this] {
        guarded("TextInput", [this] {
            // The model is written before committed is performed, so that its subscribers read the
            // new text.
            model.text = editor.getText().toStdString();
            model.committed.perform();
        });
    };
    // Shared by Escape and focus loss. Leaving the editor after a commit also comes through here;
    // it then reloads the committed text and performs reverted.
    auto revert = [this] {
        guarded("TextInput", [this] {
            editor.setText(juce::String(model.text), true);
            model.reverted.perform();
        });
    };
    editor.onEscapeKey = revert;
    editor.onFocusLost = revert;
    installEditorOnly(*this, editor);
    // Comes last because from here on an update can reach the editor.
    action_repaint.subscribeTo(model.update);
}

TextInput::~TextInput()
{
    retire(liveness);
}

// ---------------------------------------------------------------------------------------------
// IntegerInput

IntegerInput::IntegerInput(ViewModel::IntegerInput& m)
    : model(m),
      liveness(std::make_shared<detail::EditorLiveness>()),
      action_repaint([this] {
          dataChanged();
          setEditorText(editor, liveness, formatInt32(model.value));
      })
{
    editor.setJustification(juce::Justification::centred);
    // Twelve characters leave room for the 11 of -2147483648. The filter checks characters, not
    // their order, so "4-2" can be typed and reads as 4.
    editor.setInputRestrictions(12, "-0123456789");
    // Not guarded itself; every caller below wraps it.
    auto revert = [this] {
        editor.setText(juce::String(formatInt32(model.value)), true);
        model.reverted.perform();
    };
    // Captures revert by value because the local is gone when the key is pressed; the inner lambda
    // may refer to that copy since it runs within the call.
    editor.onReturnKey = [this, revert] {
        guarded("IntegerInput", [this, &revert] {
            const auto value = readLeadingInt32(editor.getText().toStdString());
            // Text that forms no number, or one beyond the type, is an abandoned entry.
            if (!value)
            {
                revert();
                return;
            }
            // The editor is not reformatted here: a typed "007" stays until an update or revert
            // rewrites it as "7".
            model.value = *value;
            model.committed.perform();
        });
    };
    editor.onEscapeKey = [revert] { guarded("IntegerInput", revert); };
    editor.onFocusLost = [revert] { guarded("IntegerInput", revert); };
    installEditorOnly(*this, editor);
    action_repaint.subscribeTo(model.update);
}

IntegerInput::~IntegerInput()
{
    retire(liveness);
}

// ---------------------------------------------------------------------------------------------
// FloatInput

FloatInput::FloatInput(ViewModel::FloatInput& m)
    : model(m),
      liveness(std::make_shared<detail::EditorLiveness>()),
      action_repaint([this] {
          dataChanged();
          setEditorText(editor, liveness, formatFloatSixDecimals(model.value));
      })
{
    editor.setJustification(juce::Justification::centred);
    // With no letters allowed an exponent cannot be typed, and "1.2.3" reads as 1.2.
    editor.setInputRestrictions(12, "-0123456789.");
    auto revert = [this] {
        editor.setText(juce::String(formatFloatSixDecimals(model.value)), true);
        model.reverted.perform();
    };
    editor.onReturnKey = [this, revert] {
        guarded("FloatInput", [this, &revert] {
            const auto value = readLeadingFloat(editor.getText().toStdString());
            if (!value)
            {
                revert();
                return;
            }
            model.value = *value;
            model.committed.perform();
        });
    };
    editor.onEscapeKey = [revert] { guarded("FloatInput", revert); };
    editor.onFocusLost = [revert] { guarded("FloatInput", revert); };
    installEditorOnly(*this, editor);
    action_repaint.subscribeTo(model.update);
}

FloatInput::~FloatInput()
{
    retire(liveness);
}

// ---------------------------------------------------------------------------------------------
// LabelWithTextInput

LabelWithTextInput::LabelWithTextInput(ViewModel::LabelWithTextInput& m)
    : model(m),
      liveness(std::make_shared<detail::EditorLiveness>()),
      action_repaint([this] {
          dataChanged();
          setEditorText(editor, liveness, model.text);
      })
{
    editor.setJustification(juce::Justification::centredLeft);
    // Each of the three ends an edit in progress; once the editor is hidden there is none, so
    // the focus loss that follows hiding it is not a second, contrary answer.
    editor.onReturnKey = [this] {
        guarded("LabelWithTextInput", [this] {
            if (!editor.isVisible())
                return;
            // The text is read and the editor hidden before committed runs, so a subscriber that
            // takes the focus, for example by opening a window, cannot cause reverted as well.
            model.text = editor.getText().toStdString();
            editor.setVisible(false);
            model.committed.perform();
        });
    };
    auto abandon = [this] {
        guarded("LabelWithTextInput", [this] {
            if (!editor.isVisible())
                return;
            editor.setVisible(false);
            model.reverted.perform();
        });
    };
    editor.onEscapeKey = abandon;
    editor.onFocusLost = abandon;

    JUCEImplementation impl;
    impl.fnInit = [this](juce::Component& c) {
        editor.setVisible(false);
        // Unlike addAndMakeVisible, this keeps the editor hidden, so the painted label shows until
        // a double hit.
        c.addChildComponent(editor);
    };
    impl.fnPaint = [this](juce::Component& c, juce::Graphics& g) { paint(c, g); };
    installJUCEImplementation(*this, impl);
    onViewImplementationResized = [this] { fitEditor(*this, editor); };
    onHitDouble = [this](const Hit&) { editor.setVisible(true); };
    action_repaint.subscribeTo(model.update);
}

LabelWithTextInput::~LabelWithTextInput()
{
    retire(liveness);
}

void LabelWithTextInput::paint(juce::Component& c, juce::Graphics& g)
{
    // Colour and font are fetched from the scheme at every paint, so a changed scheme shows at the
    // next repaint.
    g.setColour(ColorScheme::instance().colors[2]);
    g.setFont(ColorScheme::instance().font(model.fontHeight));
    // A minimum scale of 0 lets JUCE squeeze long text by its default factor.
    g.drawFittedText(juce::String(model.text), c.getLocalBounds(),
                     labelJustification(model.horizontalAlignment, model.verticalAlignment), 1, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Numpad

Numpad::DisplayRow::DisplayRow(ViewModel::Numpad& m)
    : display(addToLayout(*this, std::make_unique<Label>(m.display), LayoutValue::Ratio(1.0f))),
      gap(std::make_unique<AddSpacer>(this, LayoutValue::Pixels(4.0f))),
      key(addToLayout(*this, std::make_unique<Button>(m.displayKey), LayoutValue::Pixels(40.0f)))
{
}

Numpad::DisplayRow::~DisplayRow() = default;

// Equal ratios give the three keys the same width. The initialisers run in the order the members
// are declared in the class, which makes that the order from left to right.
Numpad::KeyRow::KeyRow(ViewModel::Button& l, ViewModel::Button& mid, ViewModel::Button& r)
    : left(addToLayout(*this, std::make_unique<Button>(l), LayoutValue::Ratio(1.0f))),
      middle(addToLayout(*this, std::make_unique<Button>(mid), LayoutValue::Ratio(1.0f))),
      right(addToLayout(*this, std::make_unique<Button>(r), LayoutValue::Ratio(1.0f)))
{
}

Numpad::KeyRow::~KeyRow() = default;

// Declaration order in the class sets the order from top to bottom, so moving a member there moves
// it on screen; 1, 2, 3 stand above 7, 8, 9. The slider, display row, four key rows and bottom
// spacer ask for 7 times 40, or 280 pixels.
Numpad::Numpad(ViewModel::Numpad& m)
    : slider(addToLayout(*this, std::make_unique<Slider>(m.slider), LayoutValue::Pixels(40.0f))),
      displayRow(addToLayout(*this, std::make_unique<DisplayRow>(m), LayoutValue::Pixels(40.0f))),
      row1(addToLayout(*this, std::make_unique<Row1>(m), LayoutValue::Pixels(40.0f))),
      row2(addToLayout(*this, std::make_unique<Row2>(m), LayoutValue::Pixels(40.0f))),
      row3(addToLayout(*this, std::make_unique<Row3>(m), LayoutValue::Pixels(40.0f))),
      row4(addToLayout(*this, std::make_unique<Row4>(m), LayoutValue::Pixels(40.0f))),
      fillSpacer(this, LayoutValue {}),
      bottomSpacer(this, LayoutValue::Pixels(40.0f))
{
}

Numpad::~Numpad() = default;

} // namespace Vantaform::View
