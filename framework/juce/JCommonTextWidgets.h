#pragma once

#include "framework/core/Action.h"
#include "framework/core/Layout.h"
#include "framework/core/ViewBase.h"
#include "framework/core/ViewModels.h"
#include "framework/juce/JCommonWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Vantaform::View
{

// Number text of the entry views, the same under every locale: read from the start, leading
// white space skipped, as far as the text forms a number; empty when it forms none or lies
// outside the type's range.
std::optional<std::int32_t> readLeadingInt32(std::string_view text);
std::optional<float> readLeadingFloat(std::string_view text);
std::string formatInt32(std::int32_t value);
// Six decimals, as "%f" writes them in the C locale: 1.5 gives "1.500000".
std::string formatFloatSixDecimals(float value);

namespace detail
{

// Lets editor work posted from another thread find out whether its view still exists.
struct EditorLiveness
{
    std::mutex mutex;
    bool alive = true;
};

} // namespace detail

// A one-line editor over a model text. Return commits, Escape and loss of focus revert.
class TextInput : public ViewBase
{
public:
    explicit TextInput(ViewModel::TextInput& model);
    ~TextInput() override;

    ViewModel::TextInput& model;

private:
    // Outlives the function and the editor: a late update finds the view gone.
    std::shared_ptr<detail::EditorLiveness> liveness;

public:
    juce::TextEditor editor;
    ActionFunction action_repaint;
};

// An editor for a signed 32-bit integer.
class IntegerInput : public ViewBase
{
public:
    explicit IntegerInput(ViewModel::IntegerInput& model);
    ~IntegerInput() override;

    ViewModel::IntegerInput& model;

private:
    // Outlives the function and the editor: a late update finds the view gone.
    std::shared_ptr<detail::EditorLiveness> liveness;

public:
    juce::TextEditor editor;
    ActionFunction action_repaint;
};

// An editor for a float, shown with six decimals.
class FloatInput : public ViewBase
{
public:
    explicit FloatInput(ViewModel::FloatInput& model);
    ~FloatInput() override;

    ViewModel::FloatInput& model;

private:
    // Outlives the function and the editor: a late update finds the view gone.
    std::shared_ptr<detail::EditorLiveness> liveness;

public:
    juce::TextEditor editor;
    ActionFunction action_repaint;
};

// A label that turns into an editor on a double hit.
class LabelWithTextInput : public ViewBase
{
public:
    explicit LabelWithTextInput(ViewModel::LabelWithTextInput& model);
    ~LabelWithTextInput() override;

    void paint(juce::Component& component, juce::Graphics& g);

    ViewModel::LabelWithTextInput& model;

private:
    // Outlives the function and the editor: a late update finds the view gone.
    std::shared_ptr<detail::EditorLiveness> liveness;

public:
    juce::TextEditor editor;
    ActionFunction action_repaint;
};

// A numeric keypad laid out from standard views; the key models decide what keys do.
class Numpad : public VerticalLayoutView
{
public:
    class DisplayRow : public HorizontalLayoutView
    {
    public:
        explicit DisplayRow(ViewModel::Numpad& model);
        ~DisplayRow() override;

        std::unique_ptr<Label> display;
        std::unique_ptr<AddSpacer> gap;
        std::unique_ptr<Button> key;
    };

    // Three keys sharing the row's width.
    class KeyRow : public HorizontalLayoutView
    {
    public:
        KeyRow(ViewModel::Button& left, ViewModel::Button& middle, ViewModel::Button& right);
        ~KeyRow() override;

        std::unique_ptr<Button> left;
        std::unique_ptr<Button> middle;
        std::unique_ptr<Button> right;
    };

    class Row1 : public KeyRow
    {
    public:
        explicit Row1(ViewModel::Numpad& m) : KeyRow(m.key1, m.key2, m.key3) {}
    };
    class Row2 : public KeyRow
    {
    public:
        explicit Row2(ViewModel::Numpad& m) : KeyRow(m.key4, m.key5, m.key6) {}
    };
    class Row3 : public KeyRow
    {
    public:
        explicit Row3(ViewModel::Numpad& m) : KeyRow(m.key7, m.key8, m.key9) {}
    };
    class Row4 : public KeyRow
    {
    public:
        explicit Row4(ViewModel::Numpad& m) : KeyRow(m.keyLeft, m.key0, m.keyRight) {}
    };

    explicit Numpad(ViewModel::Numpad& model);
    ~Numpad() override;

    // Destroyed in reverse: the spacers, the rows from the last to the first, then the slider.
    std::unique_ptr<Slider> slider;
    std::unique_ptr<DisplayRow> displayRow;
    std::unique_ptr<Row1> row1;
    std::unique_ptr<Row2> row2;
    std::unique_ptr<Row3> row3;
    std::unique_ptr<Row4> row4;
    AddSpacer fillSpacer;
    AddSpacer bottomSpacer;
};

} // namespace Vantaform::View
