#include "app/ui/TransformController.h"
#include "tests/ui/TransformFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace
{

class TransformLockOrderTest : public ::testing::Test, public OvfTest::TransformFixture
{
};

// The pad's drawing code holds the rotate recording and then the scale recording together,
// on its timer thread, while the message thread presses, resets and applies and the processing
// thread records and plays. A controller that took the two the other way round would deadlock
// here (and ThreadSanitizer reports the inverted order even when the timing spares it).
TEST_F(TransformLockOrderTest, RotateIsTakenBeforeScaleWhileOtherThreadsHoldBoth)
{
    auto& t = transform();
    currentScene()->holdMode.value.store(2); // loop: every press resets and empties all six
    press(view().rotateMotionButton);
    press(view().scaleMotionButton);

    std::atomic<bool> stop { false };
    std::atomic<int> drawn { 0 };
    std::thread drawing([&] {
        while (!stop.load())
        {
            std::lock_guard<std::mutex> rotateLock(t.automation_Rotate.mutex);
            std::lock_guard<std::mutex> scaleLock(t.automation_Scale.mutex);
            (void) t.automation_Rotate.value.size();
            (void) t.automation_Scale.value.size();
            drawn.fetch_add(1);
        }
    });
    std::atomic<bool> processingStarted { false };
    std::thread processing([&] {
        while (!stop.load())
        {
            controller->processTick();
            processingStarted.store(true);
        }
    });
    // Both threads are at work before the presses start.
    while (drawn.load() == 0 || !processingStarted.load())
        std::this_thread::yield();

    for (int i = 0; i < 2000; ++i)
    {
        chooseMode(2);
        touchDown(0.5f, 0.5f);
        touchMove(0.4f, 0.6f);
        touchUp();
        if (i % 3 == 0)
            pad().doubleTap.perform();
        if (i % 5 == 0)
            press(view().applyButton);
    }
    chooseMode(2);
    press(view().applyButton);

    stop.store(true);
    drawing.join();
    processing.join();

    EXPECT_EQ(t.mode.get(), 0u);
    EXPECT_FALSE(t.motionRotate.get());
    EXPECT_FALSE(t.motionScale.get());
    EXPECT_EQ(values(), neutral);
    EXPECT_EQ(recordingSizes(), (std::array<std::size_t, 6> {}));
}

} // namespace
