#pragma once

#include "framework/core/Action.h"

namespace OvfTest
{

// Counts the performs of an action from now on.
struct ActionCounter
{
    explicit ActionCounter(Vantaform::Action& action) : function(action, [this] { ++count; }) {}
    int count = 0;
    Vantaform::SubscribeWithoutUpdateToActionFunction function;
};

} // namespace OvfTest
