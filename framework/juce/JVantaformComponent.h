#pragma once

#include "framework/core/ViewBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace Vantaform
{

// What a drawing view keeps in its implementation slot to take part in the JUCE tree:
// init runs once with the view's bridge component, paint on every JUCE paint of it.
struct JUCEImplementation
{
    std::function<void(juce::Component&)> fnInit = [](juce::Component&) {};
    std::function<void(juce::Component&, juce::Graphics&)> fnPaint = [](juce::Component&, juce::Graphics&) {};

    JUCEImplementation() = default;
    JUCEImplementation(const JUCEImplementation&) = default;
    JUCEImplementation& operator=(const JUCEImplementation&) = default;
    ~JUCEImplementation()
    {
        // Paint first: it may capture what init set up.
        fnPaint = nullptr;
        fnInit = nullptr;
    }
};

// The sequence every widget view's constructor uses: a fresh JUCEImplementation replaces the
// slot's content, gets the view's functions copied in under the slot's mutex, then the view's
// onContextInit runs.
void installJUCEImplementation(ViewBase& view, const JUCEImplementation& functions);

// The one juce::Component class that shows a view tree: one component per view, mirroring
// frames, visibility, enabled state and sub-views, and turning mouse input into hits.
class VantaformComponent : public juce::Component
{
public:
    // Call on the message thread. The view must outlive the component.
    explicit VantaformComponent(ViewBase* view);
    ~VantaformComponent() override;

    VantaformComponent(const VantaformComponent&) = delete;
    VantaformComponent& operator=(const VantaformComponent&) = delete;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    ViewBase& getView() const { return *view; }
    // The child built for a sub-view, or null. Message thread only.
    VantaformComponent* getChildFor(const ViewBase& sub);

    // Shared by the component, the functions it installs in its view and every task it
    // posts; the destructor clears the pointer first, so late work finds it null.
    struct Liveness
    {
        std::mutex mutex;
        VantaformComponent* component = nullptr;
    };

private:
    // Moves the held hit of the event's source to the event; false when the view holds none.
    bool _moveHeldHit(const juce::MouseEvent& e, Hit& hit);

    void attach();
    void attachOnMessageThread();

    void requestRepaint();
    void applyViewState();
    void addChildFor(ViewBase& sub);
    void removeChildFor(ViewBase& sub);

    Hit hitFromEvent(const juce::MouseEvent& e, float startX, float startY) const;

    std::mutex childrenMutex;
    std::unordered_map<std::uint64_t, std::unique_ptr<VantaformComponent>> children;
    ViewBase* view;
    std::function<void(juce::Component&)> fnInit = [](juce::Component&) {};
    std::function<void(juce::Component&, juce::Graphics&)> fnPaint = [](juce::Component&, juce::Graphics&) {};
    std::atomic<std::int64_t> repaintsRunning { 0 };

    std::shared_ptr<Liveness> liveness;
};

} // namespace Vantaform
