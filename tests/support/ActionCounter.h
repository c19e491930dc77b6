#pragma once

#include "framework/core/Action.h"

#include <atomic>

namespace OvfTest
{

// Counts the performs of an action from now on, on whichever thread they happen.
struct ActionCounter
{
    explicit ActionCounter(Vantaform::Action& action) : function(action, [this] { ++count; }) {}
    std::atomic<int> count { 0 };
    Vantaform::SubscribeWithoutUpdateToActionFunction function;
};

} // namespace OvfTest
