#pragma once

#include "framework/core/ViewModels.h"

namespace Vantaform
{

// A press flips the model; any change of the model is shown on the button.
class Bind_ToggleButtonAtomic
{
public:
    Bind_ToggleButtonAtomic(Action& press, AtomicBoolValue& model, BoolValue& shown);

    Action& press;
    AtomicBoolValue& model;
    BoolValue& shown;

private:
    SubscribeWithoutUpdateToActionFunction toggleFunction;
    SubscribeActionFunction showFunction;
};

class Bind_MomentaryOne
{
public:
    Bind_MomentaryOne(Action& trigger, BoolValue& target, BoolValue& second);

    BoolValue& target;
    BoolValue& second;

private:
    SubscribeWithoutUpdateToActionFunction function;
};

class Bind_MomentaryZero
{
public:
    Bind_MomentaryZero(Action& trigger, BoolValue& target, BoolValue& second);

    BoolValue& target;
    BoolValue& second;

private:
    SubscribeWithoutUpdateToActionFunction function;
};

namespace ViewModel
{

// Keeps a float model and a slider in step; the slider's range maps position 0..1.
class Bind_SliderAtomic
{
public:
    Bind_SliderAtomic(AtomicFloatValue& model, Slider& slider);

    AtomicFloatValue& model;
    Slider& slider;

private:
    SubscribeWithoutUpdateToActionFunction toModel;
    SubscribeActionFunction toSlider;
};

class Bind_SliderAtomicSizeT
{
public:
    Bind_SliderAtomicSizeT(AtomicSizeTValue& model, Slider& slider);

    AtomicSizeTValue& model;
    Slider& slider;

private:
    SubscribeWithoutUpdateToActionFunction toModel;
    SubscribeActionFunction toSlider;
};

} // namespace ViewModel
} // namespace Vantaform
