/*
 * Mirrors a tree of views as a tree of JUCE components and carries changes both ways. The
 * constructor takes the init and paint functions from the view's slot, then attach installs
 * callbacks through which the view's data, size and sub-view changes become repaints, new bounds
 * and children. Bounds and mouse input travel back as frames and as hits measured in fractions of
 * the view's size. Callbacks and posted tasks hold a shared Liveness token instead of the
 * component. Its pointer changes only on the message thread, so code there reads it without the
 * mutex; other threads must lock it.
 */
#include "framework/juce/JVantaformComponent.h"

#include <cmath>
#include <limits>
#include <thread>

namespace Vantaform
{

namespace
{

bool onMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

// Toward zero like a plain cast, but a frame that is not a number or lies beyond int gives
// a usable bound instead of undefined behaviour.
int truncToInt(float v)
{
    // NaN fails both range tests below and would otherwise reach the cast.
    if (std::isnan(v))
        return 0;
    constexpr float lo = static_cast<float>(std::numeric_limits<int>::min());
    constexpr float hi = 2147483520.0f; // largest float below 2^31
    if (v <= lo)
        return std::numeric_limits<int>::min();
    // 3e9 becomes 2147483520, which fits an int; the cast at the end therefore sees only values in
    // range, and -2.7 becomes -2.
    if (v >= hi)
        return static_cast<int>(hi);
    return static_cast<int>(v);
}

// Identity is the address, so a view created where an earlier one lay gets the same key;
// addChildFor copes by replacing the entry.
std::uint64_t keyOf(const ViewBase& view)
{
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&view));
}

} // namespace

void installJUCEImplementation(ViewBase& view, const JUCEImplementation& functions)
{
    view.implementation.install<JUCEImplementation>();
    view.implementation.assign<JUCEImplementation>(functions);
    view.onContextInit();
}

VantaformComponent::VantaformComponent(ViewBase* v) : view(v), liveness(std::make_shared<Liveness>())
{
    jassert(view != nullptr);
    liveness->component = this;

    // With another type in the slot, the members keep their empty default functions, so init and
    // paint can be called without a test. The functions are moved out of a local object, which
    // leaves the slot's own in place.
    if (view->implementation.holds<JUCEImplementation>())
    {
        // Throws "bad type requested" if the slot changed its type since the test above.
        JUCEImplementation impl = view->implementation.get<JUCEImplementation>();
        fnInit = std::move(impl.fnInit);
        fnPaint = std::move(impl.fnPaint);
    }

    repaintsRunning = 0;
    // Init comes before attach, so a size it gives the component is already there when attach
    // reports the bounds to the view.
    fnInit(*this);
    attach();
    setWantsKeyboardFocus(true);
}

VantaformComponent::~VantaformComponent()
{
    {
        // Other threads test the pointer and post their task under this mutex, so none is between
        // the two when it becomes null. The view keeps the installed callbacks, which do nothing
        // from here on.
        std::lock_guard<std::mutex> lock(liveness->mutex);
        liveness->component = nullptr;
    }
    // Posted repaints run on the message thread, where the destructor runs too.
    while (repaintsRunning.load() > 0)
        std::this_thread::yield();

    // Same order as in JUCEImplementation: paint may use what init captured.
    fnPaint = nullptr;
    fnInit = nullptr;

    std::lock_guard<std::mutex> lock(childrenMutex);
    for (auto& entry : children)
        removeChildComponent(entry.second.get());
    children.clear();
}

void VantaformComponent::attach()
{
    // The lambdas capture the token, never `this`, because the view may call them after the
    // component has gone.
    std::shared_ptr<Liveness> token = liveness;

    std::unique_lock<std::mutex> dataLock(view->dataChangedMutex);
    {
        std::lock_guard<std::recursive_mutex> callbackLock(view->callbackMutex);

        view->onDataChanged = [token] {
            if (onMessageThread())
            {
                if (auto* c = token->component)
                    c->repaint();
                return;
            }
            std::lock_guard<std::mutex> lock(token->mutex);
            auto* c = token->component;
            // A posted repaint that is executing right now covers this change.
            if (c == nullptr || c->repaintsRunning.load() > 0)
                return;
            // The task looks the pointer up again, since the component may be destroyed before it
            // runs.
            juce::MessageManager::callAsync([token] {
                if (auto* comp = token->component)
                    comp->requestRepaint();
            });
        };

        view->onResized = [token] {
            if (onMessageThread())
            {
                if (auto* c = token->component)
                    c->applyViewState();
                return;
            }
            std::lock_guard<std::mutex> lock(token->mutex);
            if (token->component == nullptr)
                return;
            juce::MessageManager::callAsync([token] {
                if (auto* comp = token->component)
                    comp->applyViewState();
            });
        };

        // Children are made and dropped only on the message thread, where sub-views change.
        view->onSubViewBaseAdded = [token](ViewBase& sub) {
            // A call from another thread is dropped, not posted.
            if (!onMessageThread())
                return;
            if (auto* c = token->component)
                c->addChildFor(sub);
        };

        view->onSubViewBaseRemoved = [token](ViewBase& sub) {
            if (!onMessageThread())
                return;
            if (auto* c = token->component)
                c->removeChildFor(sub);
        };
    }

    if (onMessageThread())
    {
        attachOnMessageThread();
        dataLock.unlock();
        repaint();
        return;
    }

    // Never leave the mutex for another thread to release.
    dataLock.unlock();
    juce::MessageManager::callAsync([token] {
        auto* c = token->component;
        if (c == nullptr)
            return;
        {
            // attachOnMessageThread expects its caller to hold this mutex, as the direct path
            // above does.
            std::lock_guard<std::mutex> lock(c->view->dataChangedMutex);
            c->attachOnMessageThread();
        }
        if (token->component != nullptr)
            c->repaint();
    });
}

void VantaformComponent::attachOnMessageThread()
{
    // A copy of the list, so a callback that alters the sub-views cannot upset the loop.
    const std::vector<ViewBase*> subs = view->getSubViewBases();
    {
        std::lock_guard<std::recursive_mutex> callbackLock(view->callbackMutex);
        for (ViewBase* sub : subs)
            view->onSubViewBaseAdded(*sub);
    }
    resized();
    view->resizedChanged();
}

// Posted repaints pass through here. While the counter is above zero, onDataChanged on other
// threads posts nothing more and the destructor waits.
void VantaformComponent::requestRepaint()
{
    ++repaintsRunning;
    repaint();
    --repaintsRunning;
}

void VantaformComponent::applyViewState()
{
    // Copied first, because a change of size makes setBounds call resized(), which writes the
    // truncated bounds back into the view: a width of 10.7 becomes 10.
    const Frame f = view->getFrame();
    setBounds(truncToInt(f.x), truncToInt(f.y), truncToInt(f.width), truncToInt(f.height));
    setVisible(view->isVisible());
    // Passed for the component and for its children, so a disabled or hit-ignoring view lets
    // clicks through its whole subtree.
    const bool clicks = !view->isIgnoringHit() && view->isEnabled();
    setInterceptsMouseClicks(clicks, clicks);
    repaint();
    // Needed when only the position or state changed, as setBounds then does not call resized().
    // After a change of size the view is told twice.
    view->onViewImplementationResized();
}

void VantaformComponent::addChildFor(ViewBase& sub)
{
    // Built before locking: the constructor runs the sub-view's init and builds its subtree, and a
    // call from there to getChildFor on this component would deadlock on the non-recursive mutex.
    auto child = std::make_unique<VantaformComponent>(&sub);
    std::lock_guard<std::mutex> lock(childrenMutex);
    auto& slot = children[keyOf(sub)];
    if (slot != nullptr)
    {
        // The view was added before. Destroying the old child clears only its own token, so the
        // callbacks the new child has just installed in the view stay in force.
        removeChildComponent(slot.get());
        slot.reset();
    }
    slot = std::move(child);
    // The child already took the view's visibility; adding it must not show a hidden view.
    addChildComponent(slot.get());
    slot->setVisible(sub.isVisible());
}

void VantaformComponent::removeChildFor(ViewBase& sub)
{
    std::lock_guard<std::mutex> lock(childrenMutex);
    auto it = children.find(keyOf(sub));
    if (it == children.end())
        return;
    // Detached first, then destroyed by the erase together with its subtree. Pointers from
    // getChildFor end here.
    removeChildComponent(it->second.get());
    children.erase(it);
}

VantaformComponent* VantaformComponent::getChildFor(const ViewBase& sub)
{
    std::lock_guard<std::mutex> lock(childrenMutex);
    auto it = children.find(keyOf(sub));
    return it == children.end() ? nullptr : it->second.get();
}

void VantaformComponent::paint(juce::Graphics& g)
{
    fnPaint(*this, g);
}

void VantaformComponent::resized()
{
    view->setFrame({ static_cast<float>(getX()), static_cast<float>(getY()), static_cast<float>(getWidth()),
                     static_cast<float>(getHeight()) });
    view->onViewImplementationResized();
}

Hit VantaformComponent::hitFromEvent(const juce::MouseEvent& e, float startX, float startY) const
{
    const Frame f = view->getFrame();
    const juce::Point<int> p = e.getPosition();
    Hit hit;
    // Signed pixel positions: a drag left of or above the view gives negative fractions.
    // A view without extent gives 0 rather than a value that is not a number.
    hit.x = f.width > 0.0f ? static_cast<float>(p.x) / f.width : 0.0f;
    hit.y = f.height > 0.0f ? static_cast<float>(p.y) / f.height : 0.0f;
    // Source 0 gets id 1, so ids start at 1 and each finger or mouse keeps its own hit.
    hit.id = static_cast<std::uint64_t>(e.source.getIndex()) + 1u;
    hit.startX = startX;
    hit.startY = startY;
    return hit;
}

void VantaformComponent::mouseEnter(const juce::MouseEvent&)
{
    view->setHover(true);
}

void VantaformComponent::mouseExit(const juce::MouseEvent&)
{
    view->setHover(false);
}

void VantaformComponent::mouseDown(const juce::MouseEvent& e)
{
    // The zeros are replaced at once: a press starts where it is.
    Hit hit = hitFromEvent(e, 0.0f, 0.0f);
    hit.startX = hit.x;
    hit.startY = hit.y;
    // Stored before the callbacks, so that they find the hit in the view, and later drags can look
    // it up by id.
    view->addHit(hit);
    view->onViewChanged();
    view->onHitDown(hit);
    repaint();
}

bool VantaformComponent::_moveHeldHit(const juce::MouseEvent& e, Hit& hit)
{
    const Hit moved = hitFromEvent(e, 0.0f, 0.0f);
    if (!view->hasHit(moved.id))
        return false;
    // Only the position moves; the start stays that of the press. Pressed at 0.25 and dragged to
    // 0.4, the hit has x 0.4 and startX 0.25.
    Hit& held = view->getMutableHit(moved.id);
    held.x = moved.x;
    held.y = moved.y;
    // The callbacks get a copy: they may drop the view's hits.
    hit = held;
    return true;
}

void VantaformComponent::mouseDrag(const juce::MouseEvent& e)
{
    Hit hit;
    // Without a held hit, for instance after a callback dropped it, the drag is ignored.
    if (!_moveHeldHit(e, hit))
        return;
    repaint();
    view->onViewChanged();
    view->onHitChange(hit);
    repaint();
}

void VantaformComponent::mouseUp(const juce::MouseEvent& e)
{
    Hit hit;
    if (!_moveHeldHit(e, hit))
        return;
    repaint();
    view->onViewChanged();
    // onViewChanged still finds the hit in the view, onHitUp no longer does and works from the
    // copy.
    view->removeHit(hit.id);
    view->onHitUp(hit);
}

void VantaformComponent::mouseDoubleClick(const juce::MouseEvent& e)
{
    // This hit is not stored in the view, and its start stays 0.
    const Hit hit = hitFromEvent(e, 0.0f, 0.0f);
    view->onHitDouble(hit);
    repaint();
}

} // namespace Vantaform
