// The pad's read-out is rewritten whenever a touch value changes, on the message thread, a
// host's parameter thread or the controller's refresh: that road must not allocate.

#include "app/ui/MainViewController.h"
#include "tests/ui/LayersScenesFixture.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

TEST(MainViewReadoutAllocation, TheCounterSeesAnAllocation)
{
    AllocationCounter counter;
    auto p = std::make_unique<int>(1);
    EXPECT_EQ(counter.count(), 1u);
}

TEST(MainViewReadoutAllocation, FeedingTouchValuesBackAllocatesNothing)
{
    OvfTest::ControllerDataFixture f;
    f.makeProject(3, 2);
    orvalund::MainViewController controller(f.data);
    auto& main = f.main();
    auto& controls = main.controls;
    main.currentLayer.value.store(2);
    f.layers().copy().at(2)->scenes.copy().at(0)->holdMode.value.store(2);
    f.layers().copy().at(2)->x.max.store(255);

    // The longest text there is: three-digit numbers everywhere.
    for (const auto& layer : f.layers().copy())
        for (auto* c : { &layer->x, &layer->y, &layer->hit })
        {
            c->channel.store(255);
            c->cc.store(255);
            c->min.store(255);
        }

    for (int i = 0; i < 16; ++i)
    {
        AllocationCounter counter;
        controls.touchX.set(static_cast<float>(i) / 16.0f);
        controls.touchY.set(1.0f - static_cast<float>(i) / 16.0f);
        controls.touchHit.set(static_cast<float>(i % 2));
        EXPECT_EQ(counter.count(), 0u) << i;
    }
    const std::string text = orvalund::MainViewController::readDisplayText(f.data.viewModel.mainView.xyView);
    EXPECT_EQ(text.rfind("x: 255 @ channel 255, cc 255\ny: ", 0), 0u) << text;
}

} // namespace
