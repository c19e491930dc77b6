#pragma once

#include "framework/core/Action.h"
#include "framework/core/AnimationController.h"
#include "framework/core/ViewBase.h"
#include "framework/core/ViewModels.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <mutex>

// The JUCE-drawn faces of the control view models. A view keeps no state of its own beyond
// its subscriptions: hits change the model and perform its actions, model actions repaint.
// Model texts and option lists are written by their owners on the message thread, where the
// paint functions read them, so painting takes no lock.
namespace Vantaform::View
{

// A label's alignment pair (0 start, 1 centre, 2 end); other values mean centre.
juce::Justification labelJustification(std::int32_t horizontal, std::int32_t vertical);

// Rounds a hit position measured in segments or rows down to a whole index, in signed
// arithmetic: a position left of or above a control gives a negative index. NaN gives -1
// and positions beyond the 64-bit range saturate, so no float-to-integer conversion is
// ever out of range.
std::int64_t floorToSignedIndex(double v);

class Label : public ViewBase
{
public:
    explicit Label(ViewModel::Label& model);
    ~Label() override;

    void paint(juce::Component& component, juce::Graphics& g);

    ViewModel::Label& model;
    ActionFunction action_repaint;
};

class Button : public ViewBase
{
public:
    explicit Button(ViewModel::Button& model);
    ~Button() override;

    void paint(juce::Component& component, juce::Graphics& g);

    ViewModel::Button& model;
    ActionFunction action_valueChanged;
    ActionFunction action_enabledChanged;
};

class Slider : public ViewBase
{
public:
    explicit Slider(ViewModel::Slider& model);
    ~Slider() override;

    void paint(juce::Component& component, juce::Graphics& g);

    ViewModel::Slider& model;
    ActionFunction action_valueUpdate;

private:
    void hitMoved(const Hit& hit);
    void hitReleased(const Hit& hit);
    void hitDouble(const Hit& hit);
};

class NSwitch : public ViewBase
{
public:
    explicit NSwitch(ViewModel::NSwitch& model);
    ~NSwitch() override;

    void paint(juce::Component& component, juce::Graphics& g);

    ViewModel::NSwitch& model;
    ActionFunction action_valueChanged;
    ActionFunction action_enabledChanged;

private:
    void storeHitIndex(const Hit& hit);
};

class TextSwitch : public ViewBase
{
public:
    explicit TextSwitch(ViewModel::TextSwitch& model);
    ~TextSwitch() override;

    void paint(juce::Component& component, juce::Graphics& g);

    ViewModel::TextSwitch& model;
    ActionFunction action_valueChanged;
    ActionFunction action_enabledChanged;
};

// A captioned, scrolling list of options: the outer view draws the caption and the frame and
// holds a viewport whose viewed component mirrors the contents view (the rows).
class IndexedOptionValue : public ViewBase
{
public:
    class IndexedOptionContentsView : public ViewBase
    {
    public:
        explicit IndexedOptionContentsView(ViewModel::IndexedOptionValue& model);
        ~IndexedOptionContentsView() override;

        void paint(juce::Component& component, juce::Graphics& g);

        ViewModel::IndexedOptionValue& model;
        ActionFunction update_options;

    private:
        void hitDown(const Hit& hit);
    };

    explicit IndexedOptionValue(ViewModel::IndexedOptionValue& model);
    ~IndexedOptionValue() override;

    ViewModel::IndexedOptionValue& model;
    IndexedOptionContentsView contents;
    juce::Viewport viewport;
    ActionFunction update_options;

private:
    void init(juce::Component& component);
    void paintOuter(juce::Component& component, juce::Graphics& g);
    void layoutContents();

    // Lets a layout requested off the message thread find out whether the view still exists.
    struct Liveness
    {
        std::mutex mutex;
        IndexedOptionValue* view = nullptr;
    };
    std::shared_ptr<Liveness> liveness;
};

// An indicator lamp that blinks when its model asks.
class LED : public ViewBase
{
public:
    // The controller is the process-wide one except where a test drives its own.
    explicit LED(ViewModel::LED& model, AnimationController& controller = AnimationController::instance());
    ~LED() override;

    void paint(juce::Component& component, juce::Graphics& g);

    ViewModel::LED& model;
    // Before the function, so that the function is unsubscribed before the animation goes.
    AnimationBuilder ledAnimation;
    ActionFunction action_blink;

    static constexpr float blinkSeconds = 0.15f;
};

class HLine : public ViewBase
{
public:
    HLine();
    ~HLine() override;

    void paint(juce::Component& component, juce::Graphics& g);
};

class VLine : public ViewBase
{
public:
    VLine();
    ~VLine() override;

    void paint(juce::Component& component, juce::Graphics& g);
};

} // namespace Vantaform::View
