/*
 * Connects buttons, triggers and sliders to values by subscribing small functions to their
 * actions. The two-way binders have one function for each direction, from control to model and
 * from model to what is shown. The functions capture `this`, so a binder has to stay at its
 * address while they are subscribed.
 */
#include "framework/core/Binders.h"

namespace Vantaform
{

Bind_ToggleButtonAtomic::Bind_ToggleButtonAtomic(Action& p, AtomicBoolValue& m, BoolValue& s)
    : press(p),
      model(m),
      shown(s),
      toggleFunction(press, [this] { model.set(!model.value.load()); }),
      showFunction(model.action, [this] { shown.set(model.value.load()); })
{
}

Bind_MomentaryOne::Bind_MomentaryOne(Action& trigger, BoolValue& t, BoolValue& s)
    : target(t),
      second(s),
      function(trigger, [this] { target.set(true); })
{
}

Bind_MomentaryZero::Bind_MomentaryZero(Action& trigger, BoolValue& t, BoolValue& s)
    : target(t),
      second(s),
      function(trigger, [this] { target.set(false); })
{
}

namespace ViewModel
{

// With minimum 20 and maximum 220, position 0.25 sets the model to 70, and a model of 70 gives (70
// - 20) / 200 = 0.25 again.
Bind_SliderAtomic::Bind_SliderAtomic(AtomicFloatValue& m, Slider& s)
    : model(m),
      slider(s),
      toModel(slider.afterHit,
              [this] { model.set((slider.maximum - slider.minimum) * slider.position + slider.minimum); }),
      toSlider(model.action, [this] {
          const float range = slider.maximum - slider.minimum;
          // An empty range would divide by zero, so the slider keeps its position.
          if (range == 0.0f)
              return;
          slider.position = (model.value.load() - slider.minimum) / range;
          // Performs `update` and not `afterHit`, the action that toModel answers.
          slider.update.perform();
      })
{
}

Bind_SliderAtomicSizeT::Bind_SliderAtomicSizeT(AtomicSizeTValue& m, Slider& s)
    : model(m),
      slider(s),
      toModel(slider.afterHit,
              [this] {
                  const float v = (slider.maximum - slider.minimum) * slider.position + slider.minimum;
                  model.set(saturatingFloatToIndex(v));
              }),
      toSlider(model.action, [this] {
          const float range = slider.maximum - slider.minimum;
          if (range == 0.0f)
              return;
          // For a range from 0 to 10, a model value of 4 gives position 0.4.
          slider.position = (static_cast<float>(model.value.load()) - slider.minimum) / range;
          slider.update.perform();
      })
{
}

} // namespace ViewModel
} // namespace Vantaform
