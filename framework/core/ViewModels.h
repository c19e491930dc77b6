/*
 * Holds the state of each control as a plain struct of values with Actions beside them; apart from
 * one number formatter there is no logic here. Changing a field notifies nobody, so whoever writes
 * it must perform the matching Action afterwards. For the text entry models, the view writes the
 * field and then performs committed, or leaves the field alone and performs reverted, while an
 * owner performs update to have the view reload the field.
 */
#pragma once

#include "framework/core/Values.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Platform-neutral state of the standard controls. Owners fill the fields and perform the
// matching action; views perform the input actions after writing the fields the input changes.
namespace Vantaform::ViewModel
{

struct Label
{
    std::string text;
    float fontHeight = 14.0f;
    std::int32_t horizontalAlignment = 1;
    std::int32_t verticalAlignment = 1;
    Action update;
};

struct Button
{
    std::string caption;
    float fontHeight = 18.0f;
    bool on = false;
    bool innerOutline = false;
    bool enabled = true;
    Action enabledChanged;
    bool useCustomColours = false;
    std::string fillColour;
    std::string pressedTextColour;
    std::string textColour;
    Action valueChanged;
    Action down;
    Action up;
    BoolValue toggle;
    std::uint32_t segment = 0;
    float dim = 1.0f;
    bool symbolFont = false;
};

inline std::string defaultStringValue(float v)
{
    // The longest result is a minus sign, 39 digits, the point and six decimals, 47 characters
    // plus the terminator, so 64 bytes never truncate.
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%f", static_cast<double>(v));
    return buffer;
}

struct Slider
{
    float minimum = 0.0f;
    float maximum = 0.0f;
    float defaultValue = 0.0f;
    std::string caption;
    bool saturateTop = false;
    std::uint64_t captionFontHeight = 12;
    float position = 0.0f;
    bool useCustomColour = false;
    std::string colour;
    // May be replaced to show units or other precision, but must not be left empty: calling an
    // empty std::function throws.
    std::function<std::string(float)> fnStringValue = defaultStringValue;
    bool dimmed = false;
    bool centred = false;
    Action afterHit;
    Action positionChanged;
    Action update;
    BoolValue enabled { true };
    AtomicBoolValue touched { false };
};

struct NSwitch
{
    // Has to be declared because the constructor below would otherwise suppress it.
    NSwitch() = default;
    // Copies the list, so later changes to the caller's vector do not show up here.
    explicit NSwitch(const std::vector<std::string>& opts) : options(opts) {}

    std::vector<std::string> options;
    float fontHeight = 14.0f;
    std::uint64_t value = 0;
    bool innerOutline = false;
    bool enabled = true;
    Action enabledChanged;
    Action valueChanged;
    Action down;
    Action up;
    Action doubleHit;
    std::uint64_t hitIndex = 0;
};

struct IndexedOptionValue
{
    std::string caption;
    std::vector<std::string> options;
    // Signed so that the initial -1 lies outside every index into options.
    std::int64_t selected = -1;
    std::uint64_t optionFontHeight = 14;
    std::uint64_t captionFontHeight = 14;
    std::uint64_t captionHeight = 18;
    std::uint64_t rowHeight = 36;
    Action optionsChanged;
    Action chosen;
};

struct TextSwitch : Button
{
    std::string leftText;
    std::string rightText;
    bool hitRight = false;
};

struct LED
{
    std::string colour;
    float brightness = 0.0f;
    Action blink;
};

struct TextInput
{
    std::string text;
    Action committed;
    Action reverted;
    Action update;
};

struct IntegerInput
{
    // Overwritten by the view only when the entry reads as a 32-bit integer; otherwise the old
    // value stays and reverted is performed.
    std::int32_t value = 0;
    Action committed;
    Action reverted;
    Action update;
};

struct FloatInput
{
    float value = 0.0f;
    Action committed;
    Action reverted;
    Action update;
};

struct LabelWithTextInput
{
    std::string text;
    float fontHeight = 14.0f;
    Action committed;
    Action reverted;
    std::int32_t horizontalAlignment = 1;
    std::int32_t verticalAlignment = 1;
    Action update;
};

// The keypad view hands these parts by reference to its child views, one model per child.
struct Numpad
{
    Slider slider;
    Button key0;
    Button key1, key2, key3;
    Button key4, key5, key6;
    Button key7, key8, key9;
    Button keyLeft, keyRight;
    Label display;
    Button displayKey;
};

struct DialogWarning
{
    std::string title;
    std::string message;
    std::string buttonText;
};

struct DialogConfirm
{
    std::string title;
    std::string message;
    std::string confirmText;
    std::string cancelText;
};

// Unlike DialogConfirm, it carries an Action for each of the two answers.
struct DialogConfirmAsync
{
    std::string title;
    std::string message;
    std::string confirmText;
    std::string cancelText;
    Action cancelled;
    Action confirmed;
};

struct DialogFileOpenAsync
{
    std::string title;
    std::string extension;
    std::string path;
    Action chosen;
    Action cancelled;
};

struct DialogFileSaveAsync
{
    std::string title;
    std::string extension;
    std::string extraText;
    std::string path;
    Action chosen;
    Action cancelled;
};

// Requests of the synchronous file dialogs, which choose nothing.
struct DialogFileOpen
{
};

struct DialogFileSave
{
};

} // namespace Vantaform::ViewModel
