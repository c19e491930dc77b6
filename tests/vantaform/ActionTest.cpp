#include "framework/core/Action.h"

#include <gtest/gtest.h>

TEST(Action, Smoke)
{
    Vantaform::Action a;
    int calls = 0;
    Vantaform::SubscribeActionFunction f(a, [&] { ++calls; });
    a.perform();
    EXPECT_EQ(calls, 2);
}
