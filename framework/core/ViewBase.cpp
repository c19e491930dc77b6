/*
 * Holds the state that views share and reports changes through replaceable callbacks. Setters
 * store the new value first and then run onResized, which therefore serves frame, visibility,
 * enabled and hit-ignoring changes alike and has to read back what it needs. Child list changes
 * take callbackMutex before subViewMutex and notify while holding both. Held hits are kept in a
 * map by id plus a list of ids in order of arrival, and the two must always change together.
 */
#include "framework/core/ViewBase.h"

#include <algorithm>

namespace Vantaform
{

void ViewBase::addSubViewBase(ViewBase& view)
{
    // The callback lock comes before the list's: applying a frame holds the callback lock
    // while a layout reads its list.
    std::lock_guard<std::recursive_mutex> callbackLock(callbackMutex);
    std::lock_guard<std::mutex> lock(subViewMutex);
    subViews.push_back(&view);
    // Runs with the non-recursive subViewMutex held, so the callback must not call getSubViewBases
    // or change the child list of this same view.
    onSubViewBaseAdded(view);
}

void ViewBase::removeSubViewBase(ViewBase& view)
{
    std::lock_guard<std::recursive_mutex> callbackLock(callbackMutex);
    std::lock_guard<std::mutex> lock(subViewMutex);
    // The bridge drops the child component before the view leaves the list.
    onSubViewBaseRemoved(view);
    // Drops every entry of the view if it was added more than once, after a single callback. A
    // view that is not in the list still triggers the callback.
    subViews.erase(std::remove(subViews.begin(), subViews.end(), &view), subViews.end());
}

void ViewBase::removeAllSubviewBases()
{
    std::lock_guard<std::recursive_mutex> callbackLock(callbackMutex);
    std::lock_guard<std::mutex> lock(subViewMutex);
    for (ViewBase* view : subViews)
        onSubViewBaseRemoved(*view);
    subViews.clear();
}

void ViewBase::setFrame(const Frame& f)
{
    {
        // Released before the callback, which may call getFrame and lock it again.
        std::lock_guard<std::mutex> lock(frameMutex);
        frame = f;
    }
    resizedChanged();
}

void ViewBase::setVisible(const bool& b)
{
    // The old value is not compared, so setting the same state again still notifies.
    visible.exchange(b);
    resizedChanged();
}

void ViewBase::setEnabled(const bool& b)
{
    enabled.exchange(b);
    resizedChanged();
}

void ViewBase::setIgnoringHit(const bool& b)
{
    ignoringHit.exchange(b);
    resizedChanged();
}

Frame ViewBase::getFrame()
{
    std::lock_guard<std::mutex> lock(frameMutex);
    return frame;
}

std::vector<ViewBase*> ViewBase::getSubViewBases()
{
    std::lock_guard<std::mutex> lock(subViewMutex);
    return subViews;
}

void ViewBase::addHit(const Hit& hit)
{
    // Adding ids 1, 2 and then 1 again leaves the order 2, 1, with one entry per id.
    hits[hit.id] = hit;
    // A replaced hit counts as the newest.
    hitOrder.erase(std::remove(hitOrder.begin(), hitOrder.end(), hit.id), hitOrder.end());
    hitOrder.push_back(hit.id);
}

void ViewBase::removeHit(std::uint64_t id)
{
    if (hits.erase(id) == 0)
        return;
    hitOrder.erase(std::remove(hitOrder.begin(), hitOrder.end(), id), hitOrder.end());
}

bool ViewBase::hasHit(std::uint64_t id) const
{
    return hits.find(id) != hits.end();
}

Hit& ViewBase::getMutableHit(std::uint64_t id)
{
    auto it = hits.find(id);
    // The thrown object is a C string, so a handler for std::exception does not catch it.
    if (it == hits.end())
        throw "Vantaform Error: getMutableHit() bad call";
    return it->second;
}

Hit ViewBase::getFirstHit() const
{
    if (hitOrder.empty())
        throw "Vantaform Error: getFirstHit() bad call";
    // The newest hit is at the back: after adding 1, 2 and 3 and removing 3, this returns 2.
    return hits.at(hitOrder.back());
}

void ViewBase::dataChanged()
{
    // This mutex is not recursive: onDataChanged must not call dataChanged or setOnDataChanged on
    // the same view.
    std::lock_guard<std::mutex> lock(dataChangedMutex);
    onDataChanged();
}

void ViewBase::setOnDataChanged(std::function<void()> fn)
{
    std::lock_guard<std::mutex> lock(dataChangedMutex);
    onDataChanged = std::move(fn);
}

void ViewBase::resizedChanged()
{
    std::lock_guard<std::recursive_mutex> lock(callbackMutex);
    onResized();
}

void ViewBase::setOnResized(std::function<void()> fn)
{
    // Waits for a callback running on another thread, so the old function is no longer in use
    // there once this returns.
    std::lock_guard<std::recursive_mutex> lock(callbackMutex);
    onResized = std::move(fn);
}

void ViewBase::setOnSubViewBaseAdded(std::function<void(ViewBase&)> fn)
{
    std::lock_guard<std::recursive_mutex> lock(callbackMutex);
    onSubViewBaseAdded = std::move(fn);
}

void ViewBase::setOnSubViewBaseRemoved(std::function<void(ViewBase&)> fn)
{
    std::lock_guard<std::recursive_mutex> lock(callbackMutex);
    onSubViewBaseRemoved = std::move(fn);
}

} // namespace Vantaform
