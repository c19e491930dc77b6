/*
 * Splits a layout view's inner length among its children and gives them their frames. Entry i
 * belongs to child i, so children and entries must be added in step. A new frame, margin or entry
 * value leads to _layoutViewResized: the horizontal and vertical views turn entries into lengths
 * and place children end to end, while a stack ignores the entries and gives its children one
 * shared frame. Entries and margins sit behind layoutMutex, the child list behind subViewMutex.
 * Neither is recursive, so the setters release layoutMutex before they start a layout run.
 */
#include "framework/core/Layout.h"

#include <algorithm>

namespace Vantaform
{

namespace
{
// Margins wider than the frame leave no room rather than a negative one: negative lengths would
// place children backwards and flip the sign of shrunk fixed entries.
float innerExtent(float extent, float before, float after)
{
    return std::max(0.0f, extent - (before + after));
}
} // namespace

// Pixels and percent are served first, fills and ratios then share the rest by head count, and the
// ratio entries divide their part by weight. With length 110 and the entries pixels 20, fill,
// ratio 1 and ratio 3, the rest is 90: the fill gets 90 / 3 = 30, the ratio pool is 60 and yields
// 15 and 45, and the sum is 110 again.
std::vector<float> FlatLayoutData::calculate(const float& requested) const
{
    std::vector<float> result;
    if (empty())
        return result;

    const float length = std::max(0.0f, requested);
    const float sumRatio = getRatioValueLength();
    const float fixed = getPixelSum(length);

    float scale = 1.0f;
    float rest = 0.0f;
    // With length 100, pixels 150 and percent 50 the fixed sum is 200, so scale is 0.5 and the
    // entries become 75 and 25.
    if (length < fixed && fixed > 0.0f)
        scale = length / fixed; // fixed entries shrink together; nothing left for the others
    else
        rest = length - fixed;

    const auto fills = static_cast<float>(getFillCount());
    const auto ratios = static_cast<float>(getRatioValueCount());
    float fill = fills > 0.0f ? rest / fills : 0.0f;
    float ratioPool = rest;
    if (ratios > 0.0f)
        ratioPool = rest * ratios / (fills + ratios);
    if (fills > 0.0f && ratios > 0.0f)
        fill = fill * fills / (fills + ratios);
    // Guards the division when the weights sum to zero; zero weights then still give zero lengths.
    const float ratioFactor = sumRatio > 0.0f ? 1.0f / sumRatio : 1.0f;

    result.reserve(size());
    for (const LayoutValue& entry : *this)
    {
        switch (entry.kind)
        {
            case LayoutValue::KindPixels: result.push_back(entry.value * scale); break;
            case LayoutValue::KindPercent: result.push_back(entry.value / 100.0f * length * scale); break;
            case LayoutValue::KindRatio: result.push_back(entry.value * ratioPool * ratioFactor); break;
            default: result.push_back(fill); break;
        }
    }
    return result;
}

std::size_t FlatLayoutData::getFillCount() const
{
    return static_cast<std::size_t>(std::count_if(begin(), end(), [](const LayoutValue& v) {
        // An unknown kind counts as a fill, as in the default branch of calculate. If the two
        // disagreed, the lengths would no longer add up to the available length.
        return v.kind != LayoutValue::KindPixels && v.kind != LayoutValue::KindRatio &&
               v.kind != LayoutValue::KindPercent;
    }));
}

std::size_t FlatLayoutData::getRatioValueCount() const
{
    return static_cast<std::size_t>(
        std::count_if(begin(), end(), [](const LayoutValue& v) { return v.kind == LayoutValue::KindRatio; }));
}

float FlatLayoutData::getRatioValueLength() const
{
    float sum = 0.0f;
    for (const LayoutValue& v : *this)
        if (v.kind == LayoutValue::KindRatio)
            sum += v.value;
    return sum;
}

float FlatLayoutData::getPixelSum(const float& length) const
{
    float sum = 0.0f;
    for (const LayoutValue& v : *this)
    {
        if (v.kind == LayoutValue::KindPixels)
            sum += v.value;
        else if (v.kind == LayoutValue::KindPercent)
            sum = static_cast<float>(static_cast<double>(sum) +
                                     static_cast<double>(v.value) / 100.0 * static_cast<double>(length));
    }
    return sum;
}

// ---------------------------------------------------------------------------------------------

void LayoutViewCommon::setFrame(const Frame& f)
{
    // The frame must be stored first, because the layout run reads it back through getFrame.
    ViewBase::setFrame(f);
    _layoutViewResized();
}

void LayoutViewCommon::pushLayoutValue(const LayoutValue& value)
{
    // Starts no layout run; the entry takes effect with the next frame, margin or entry change.
    std::lock_guard<std::mutex> lock(layoutMutex);
    layout.push_back(value);
}

void LayoutViewCommon::setLayoutValue(std::size_t index, const LayoutValue& value)
{
    {
        std::lock_guard<std::mutex> lock(layoutMutex);
        // An index without an entry is ignored and causes no layout run.
        if (index >= layout.size())
            return;
        layout[index] = value;
    }
    _layoutViewResized();
}

void LayoutViewCommon::setLayout(const FlatLayoutData& data)
{
    {
        std::lock_guard<std::mutex> lock(layoutMutex);
        layout = data;
    }
    _layoutViewResized();
}

void LayoutViewCommon::clearLayout()
{
    // Children keep their last frames: without entries, a horizontal or vertical run places none
    // of them.
    std::lock_guard<std::mutex> lock(layoutMutex);
    layout.clear();
}

void LayoutViewCommon::setMargins(const Margins& m)
{
    {
        std::lock_guard<std::mutex> lock(layoutMutex);
        margins = m;
    }
    _layoutViewResized();
}

FlatLayoutData LayoutViewCommon::getLayout()
{
    std::lock_guard<std::mutex> lock(layoutMutex);
    return layout;
}

Margins LayoutViewCommon::getMargins()
{
    std::lock_guard<std::mutex> lock(layoutMutex);
    return margins;
}

std::vector<float> LayoutViewCommon::_lengthsFor(bool horizontal, Frame& f, Margins& m)
{
    // Hands out the frame and margins the lengths were computed from, so the caller places
    // children with matching values. getFrame locks frameMutex while layoutMutex is held; taking
    // them in the opposite order elsewhere could deadlock.
    std::lock_guard<std::mutex> lock(layoutMutex);
    f = getFrame();
    m = margins;
    const float length = horizontal ? innerExtent(f.width, m.left, m.right) : innerExtent(f.height, m.top, m.bottom);
    return layout.calculate(length);
}

void HorizontalLayoutView::_layoutViewResized()
{
    Frame f;
    Margins m;
    const std::vector<float> lengths = _lengthsFor(true, f, m);
    const float height = innerExtent(f.height, m.top, m.bottom);

    std::lock_guard<std::mutex> lock(subViewMutex);
    // Starts at the margin and not at f.x, so child frames are relative to this view: a left
    // margin of 10 and lengths 30 and 60 give x = 10 and 40. Children beyond the last entry keep
    // their old frames.
    float offset = m.left;
    for (std::size_t i = 0; i < subViews.size() && i < lengths.size(); ++i)
    {
        subViews[i]->setFrame({ offset, m.top, lengths[i], height });
        offset += lengths[i];
    }
}

void VerticalLayoutView::_layoutViewResized()
{
    Frame f;
    Margins m;
    const std::vector<float> lengths = _lengthsFor(false, f, m);
    const float width = innerExtent(f.width, m.left, m.right);

    std::lock_guard<std::mutex> lock(subViewMutex);
    float offset = m.top;
    for (std::size_t i = 0; i < subViews.size() && i < lengths.size(); ++i)
    {
        subViews[i]->setFrame({ m.left, offset, width, lengths[i] });
        offset += lengths[i];
    }
}

// ---------------------------------------------------------------------------------------------

void StackLayoutView::_layoutViewResized()
{
    // Entries and margins may change off the thread that adds children, so read the list under its lock.
    std::lock_guard<std::mutex> lock(subViewMutex);
    _layoutChildren_U();
}

void StackLayoutView::_layoutChildren_U()
{
    // The caller must already hold subViewMutex, which guards the loop below.
    const Frame f = getFrame();
    const Margins m = getMargins();
    const Frame inner { m.left, m.top, innerExtent(f.width, m.left, m.right), innerExtent(f.height, m.top, m.bottom) };
    for (ViewBase* child : subViews)
        child->setFrame(inner);
}

void StackLayoutView::displaySubview(ViewBase& view)
{
    // A view that is not a child of this stack leaves every child hidden.
    std::lock_guard<std::mutex> lock(subViewMutex);
    for (ViewBase* child : subViews)
        child->setVisible(child == &view);
}

void StackLayoutView::displayAllSubviews()
{
    std::lock_guard<std::mutex> lock(subViewMutex);
    for (ViewBase* child : subViews)
        child->setVisible(true);
}

void BaseSizeSelectingStackView::setFrame(const Frame& f)
{
    StackLayoutView::setFrame(f);

    const float extent = selectByHeight ? f.height : f.width;
    // The last threshold below the extent decides, so thresholds must be in ascending order. With
    // 200 and 400, an extent of 300 or exactly 400 picks child 1 and 500 picks child 2, or the
    // last child if there are fewer.
    std::size_t n = 0;
    for (std::size_t i = 0; i < thresholds.size(); ++i)
        if (thresholds[i] < extent)
            n = i + 1;

    ViewBase* chosen = nullptr;
    {
        // The lock ends with this block because displaySubview takes the same mutex.
        std::lock_guard<std::mutex> lock(subViewMutex);
        if (subViews.empty())
            return;
        chosen = subViews[std::min(n, subViews.size() - 1)];
    }
    displaySubview(*chosen);
}

// ---------------------------------------------------------------------------------------------

AddSpacer::AddSpacer(LayoutViewCommon* layout, const LayoutValue& value)
{
    parent = layout;
    // Child and entry are added as a pair to keep the indexes aligned; nothing is laid out yet.
    layout->addSubViewBase(*this);
    layout->pushLayoutValue(value);
}

namespace LayoutElement
{

Build& Build::withView(ViewBase& v)
{
    view = &v;
    layout->addSubViewBase(v);
    layout->pushLayoutValue(LayoutValue::Pixels(0.0f));
    // The index is looked up in the child list and later used on the entries, so it is right only
    // while both lists match. A view added twice yields its first position.
    const std::vector<ViewBase*> subs = layout->getSubViewBases();
    index = static_cast<std::size_t>(std::find(subs.begin(), subs.end(), &v) - subs.begin());
    return *this;
}

Build& Build::setValue(const LayoutValue& value)
{
    // Call withView first: until then index is 0 and this would change the first child's entry.
    layout->setLayoutValue(index, value);
    return *this;
}

} // namespace LayoutElement

} // namespace Vantaform
