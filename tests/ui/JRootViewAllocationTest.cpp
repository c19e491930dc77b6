// Loop playback with the whole screen built: the processing thread writes the played position
// into the touch values many times a second, and must neither allocate, post nor redraw for
// it; the controllers' refresh then does that work once, and the message thread rebuilds the
// shown pad's geometry once.

#include "tests/ui/JRootViewFixture.h"

#include "tests/support/ActionCounter.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

using namespace RootViewTest;

class RootViewAllocationTest : public RootViewFixture
{
protected:
    // Two layers; the main scene of each plays a recorded figure in loop mode.
    void loadLoopProject()
    {
        const auto text = projectText(2, 2, [](orvalund::DataModel& model) {
            std::size_t n = 0;
            for (const auto& layer : model.main.session.group.layers.value)
            {
                for (const auto& scene : layer->scenes.value)
                    scene->holdMode.value = 2;
                recordFigure(*layer->scenes.value.front(), 0.5f, 0.5f, 0.3f - 0.1f * static_cast<float>(n), 0.2f);
                ++n;
            }
        });
        ASSERT_TRUE(controller->loadFromJSONString(text));
    }

    // `blocks` blocks on a thread of their own, as a host's processing thread runs them;
    // returns what `process` allocated. Collecting the messages is the host's part and not
    // counted.
    std::size_t processOnAnotherThread(int blocks)
    {
        std::size_t allocations = 0;
        std::thread processing([&] {
            Tessvar::BusReference in;
            Tessvar::BusReference out;
            for (int i = 0; i < blocks; ++i)
            {
                {
                    AllocationCounter counter;
                    controller->process(in, out, 512);
                    allocations += counter.count();
                }
                messages.clear();
                controller->processRawMIDIOutput(messages);
            }
        });
        processing.join();
        return allocations;
    }
};

TEST_F(RootViewAllocationTest, LoopPlaybackAllocatesNothingOnTheProcessingThread)
{
    build(false);
    resize(932, 430);
    loadLoopProject();
    controller->prepare(44100, 512);

    // Warm-up: the players start, the first values go out, the message lists grow.
    processOnAnotherThread(64);
    BridgeTest::pump(20);
    refreshPads();

    OvfTest::ActionCounter displays(page().xyView.displayChanged);
    OvfTest::ActionCounter motions(page().xyView.currentVisualisationChanged);
    const float xBefore = main().session.group.layers.copy().at(0)->outputX.get();
    std::vector<std::uint64_t> rebuildsBefore;
    for (auto* pad : pads())
        rebuildsBefore.push_back(pad->getGeometryRebuildCount());

    // Four seconds of playback.
    EXPECT_EQ(processOnAnotherThread(344), 0u);
    EXPECT_NE(main().session.group.layers.copy().at(0)->outputX.get(), xBefore) << "the loop played";
    EXPECT_EQ(displays.count, 0) << "the read-out was formatted inside a block";
    EXPECT_EQ(motions.count, 0) << "the path was refilled inside a block";

    // The controllers' refresh, on a thread of its own as their timers run it.
    std::thread([&] {
        controller->getSceneEditor()->visualisationController().refresh();
        controller->getMainViewController()->refresh();
    }).join();
    EXPECT_GT(displays.count, 0);
    EXPECT_GT(motions.count, 0);

    // At 932 x 430 the main layout's pad, the last, is the one shown; the others rebuild nothing.
    const auto all = pads();
    for (std::size_t i = 0; i < all.size(); ++i)
    {
        SCOPED_TRACE(i);
        const std::uint64_t once = i + 1 == all.size() ? 1 : 0;
        EXPECT_EQ(all[i]->getGeometryRebuildCount(), rebuildsBefore[i]) << "nothing was rebuilt meanwhile";
        all[i]->_runPendingUpdates();
        EXPECT_EQ(all[i]->getGeometryRebuildCount(), rebuildsBefore[i] + once);
        all[i]->_runPendingUpdates();
        EXPECT_EQ(all[i]->getGeometryRebuildCount(), rebuildsBefore[i] + once);
    }
}

} // namespace
