#pragma once

#include "framework/core/ViewBase.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Vantaform
{

// One child's share of a flat layout. A default-made value is a fill.
struct LayoutValue
{
    enum Kind : std::int32_t
    {
        KindFill = 0,
        KindPixels = 1,
        KindRatio = 2,
        KindPercent = 3
    };

    std::int32_t kind = KindFill;
    float value = 0.0f;

    static LayoutValue Pixels(const float& v) { return { KindPixels, v }; }
    static LayoutValue Ratio(const float& v) { return { KindRatio, v }; }
    static LayoutValue Percent(const float& v) { return { KindPercent, v }; }
};

// The entries of a horizontal or vertical layout, one per child by index.
struct FlatLayoutData : std::vector<LayoutValue>
{
    using std::vector<LayoutValue>::vector;

    // One length per entry for the inner length `length`.
    std::vector<float> calculate(const float& length) const;

    std::size_t getFillCount() const;
    std::size_t getRatioValueCount() const;
    float getRatioValueLength() const;
    // Pixels plus percent of `length`.
    float getPixelSum(const float& length) const;
};

class LayoutViewCommon : public ViewBase
{
public:
    void setFrame(const Frame& frame) override;

    virtual void _layoutViewResized() = 0;

    void pushLayoutValue(const LayoutValue& value);
    void setLayoutValue(std::size_t index, const LayoutValue& value);
    void setLayout(const FlatLayoutData& data);
    void clearLayout();
    void setMargins(const Margins& m);

    FlatLayoutData getLayout();
    Margins getMargins();

protected:
    // Inner frame size and the entries' lengths along the given axis, read together.
    std::vector<float> _lengthsFor(bool horizontal, Frame& frame, Margins& m);

    std::mutex layoutMutex;
    FlatLayoutData layout;
    Margins margins;
};

class HorizontalLayoutView : public LayoutViewCommon
{
public:
    void _layoutViewResized() override;
};

class VerticalLayoutView : public LayoutViewCommon
{
public:
    void _layoutViewResized() override;
};

// Gives every child the whole inner frame; shows one of them or all.
class StackLayoutView : public LayoutViewCommon
{
public:
    void _layoutViewResized() override;

    void displaySubview(ViewBase& view);
    void displayAllSubviews();

private:
    void _layoutChildren_U();
};

// Shows the child that suits its height (or width): child n when n thresholds lie below it.
class BaseSizeSelectingStackView : public StackLayoutView
{
public:
    void setFrame(const Frame& frame) override;

    std::vector<float> thresholds;
    bool selectByHeight = false;
};

class VerticalSizeSelectingStackView : public BaseSizeSelectingStackView
{
public:
    VerticalSizeSelectingStackView() { selectByHeight = true; }
};

class HorizontalSizeSelectingStackView : public BaseSizeSelectingStackView
{
public:
    HorizontalSizeSelectingStackView() { selectByHeight = false; }
};

// An empty child that takes one slot of a layout.
class AddSpacer : public ViewBase
{
public:
    AddSpacer(LayoutViewCommon* layout, const LayoutValue& value);
};

namespace LayoutElement
{

// Adds one child to a layout and remembers where it went.
struct Build
{
    Build() = default;
    explicit Build(LayoutViewCommon& l) : layout(&l) {}

    // Adds the view with a pixels entry of 0; give the entry its value with setValue.
    Build& withView(ViewBase& v);
    Build& setValue(const LayoutValue& value);

    ViewBase* view = nullptr;
    std::size_t index = 0;
    LayoutViewCommon* layout = nullptr;
};

} // namespace LayoutElement

} // namespace Vantaform
