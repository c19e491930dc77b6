#pragma once

// Helpers for tests of the JUCE side of the view tree: pumping the message queue on the test
// thread, synthesized mouse events and a repaint counter.

#include "framework/juce/JVantaformComponent.h"
#include "tests/support/JMessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

namespace BridgeTest
{

// Runs the message loop on the calling (message) thread for a while, and at least until
// everything posted before the call has run.
inline void pump(int ms = 20)
{
    OvfTest::runMessages(ms);
}

// Pumps until the condition holds (the bound only ends a failing test).
inline bool pumpUntil(const std::function<bool()>& condition)
{
    return OvfTest::runMessagesUntil(condition);
}

// A mouse event from the main mouse source at a position relative to the component.
inline juce::MouseEvent mouseEventAt(juce::Component& c, juce::Point<float> pos, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), pos, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &c, &c, now, pos, now, clicks, false);
}

// Counts whole-component repaints: JUCE hands every repaint() of a visible component to its
// cached image first, with or without a window.
class RepaintCounter : public juce::CachedComponentImage
{
public:
    explicit RepaintCounter(std::atomic<int>& counter, std::function<void()> onRepaint = {})
        : count(counter),
          hook(std::move(onRepaint))
    {
    }

    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++count;
        if (hook)
            hook();
        return true;
    }
    bool invalidate(const juce::Rectangle<int>&) override { return true; }
    void releaseResources() override {}

private:
    std::atomic<int>& count;
    std::function<void()> hook;
};

// Paints a component into an ARGB image of its size, on a cleared background.
inline juce::Image paintToImage(juce::Component& c, juce::Colour background = juce::Colours::transparentBlack)
{
    juce::Image image(juce::Image::ARGB, juce::jmax(1, c.getWidth()), juce::jmax(1, c.getHeight()), true);
    juce::Graphics g(image);
    g.fillAll(background);
    c.paintEntireComponent(g, false);
    return image;
}

} // namespace BridgeTest
