// The project as the host's state, with a stand-in message thread: restores on the message
// thread are read at once, restores from elsewhere wait as the pending state, which saving
// gives back until the one posted load has run.

#include "hosts/vst3/HostState.h"

#include "engine/ControllerFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace orvalund;
using ControllerTest::ControllerFixture;

class HostStateTest : public ControllerFixture
{
protected:
    void SetUp() override
    {
        build(false);
        state = std::make_unique<HostState>(*controller, messageThread);
    }
    void TearDown() override
    {
        state.reset();
        ControllerFixture::TearDown();
    }

    // A project of `layers` layers, one scene each, as a plug-in instance saves it once it has
    // read it (reading sets a scene's play switch, for one).
    static std::string project(std::size_t layers)
    {
        ControllerServices services;
        services.ticks = TickSource::manual;
        services.messageThread = std::make_shared<OvfTest::ManualMessageThread>();
        Controller scratch(false, services);
        EXPECT_TRUE(scratch.loadFromJSONString(projectText(layers, 1)));
        return scratch.saveToJSONString();
    }

    void restoreElsewhere(const std::string& text)
    {
        std::thread host([&] { state->restore(text); });
        host.join();
    }

    std::size_t layerCount() { return main().session.group.layers.size(); }

    std::unique_ptr<HostState> state;
};

TEST_F(HostStateTest, OnTheMessageThreadARestoreIsReadAtOnceAndAllOrNothing)
{
    const auto two = project(2);
    state->restore(two);
    EXPECT_EQ(layerCount(), 2u);
    EXPECT_EQ(state->save(), two);
    EXPECT_EQ(messageThread->queued(), 0u);

    // Broken texts, and one whose "main" reads while its "setup" is missing, change nothing.
    auto partial = nlohmann::json::parse(project(3));
    partial.erase("setup");
    for (const std::string& bad : { std::string("{ not json"), std::string(), partial.dump() })
    {
        state->restore(bad);
        EXPECT_EQ(state->save(), two);
    }

    // A byte-order mark in front is skipped.
    const auto three = project(3);
    state->restore("\xEF\xBB\xBF" + three);
    EXPECT_EQ(state->save(), three);
}

TEST_F(HostStateTest, ElsewhereTheRestoreWaitsAndSavingGivesItBack)
{
    const auto before = state->save();
    const auto two = project(2);
    // Not in the project's own form: what comes back before the load is what was given.
    const auto given = nlohmann::json::parse(two).dump();

    restoreElsewhere(given);
    EXPECT_TRUE(state->isPending());
    EXPECT_EQ(layerCount(), 1u);
    EXPECT_EQ(state->save(), given);
    EXPECT_NE(state->save(), before);

    EXPECT_EQ(messageThread->runPending(), 1u);
    EXPECT_FALSE(state->isPending());
    EXPECT_EQ(layerCount(), 2u);
    EXPECT_EQ(state->save(), two);
}

TEST_F(HostStateTest, RestoresInARowPostOneLoadAndTheNewestWins)
{
    restoreElsewhere(project(2));
    restoreElsewhere(project(3));
    EXPECT_EQ(messageThread->queued(), 1u);
    EXPECT_EQ(state->save(), project(3));

    messageThread->runPending();
    EXPECT_EQ(layerCount(), 3u);

    // After the load a new restore posts again.
    restoreElsewhere(project(4));
    EXPECT_EQ(messageThread->queued(), 1u);
    messageThread->runPending();
    EXPECT_EQ(layerCount(), 4u);
}

TEST_F(HostStateTest, ARestoreOnTheMessageThreadOvertakesAWaitingOne)
{
    restoreElsewhere(project(2));
    state->restore(project(3));
    EXPECT_EQ(layerCount(), 3u);
    EXPECT_FALSE(state->isPending());

    // The load posted for the older one finds nothing to do.
    messageThread->runPending();
    EXPECT_EQ(layerCount(), 3u);
    EXPECT_EQ(state->save(), project(3));
}

TEST_F(HostStateTest, AWaitingStateThatDoesNotReadLeavesTheProject)
{
    const auto before = state->save();
    restoreElsewhere("{ \"main\": ");
    EXPECT_EQ(state->save(), "{ \"main\": ");
    messageThread->runPending();
    EXPECT_FALSE(state->isPending());
    EXPECT_EQ(state->save(), before);
}

TEST_F(HostStateTest, ALoadStillQueuedWhenTheInstanceGoesDoesNothing)
{
    restoreElsewhere(project(2));
    ASSERT_EQ(messageThread->queued(), 1u);
    state.reset();
    controller.reset();
    EXPECT_EQ(messageThread->runPending(), 1u);
}

// A host saving over and over on its own thread while the message thread reads a restored
// state: every save gives back the restored project, never the one before it.
TEST_F(HostStateTest, SavesWhileTheLoadRunsGiveTheRestoredProject)
{
    const auto two = project(2);
    restoreElsewhere(two);

    std::atomic<bool> loaded { false };
    std::vector<std::string> seen;
    std::thread host([&] {
        for (int i = 0; i < 200 || !loaded.load(); ++i)
            seen.push_back(state->save());
    });
    messageThread->runPending();
    loaded = true;
    host.join();

    for (const auto& text : seen)
        ASSERT_EQ(text, two);
}

} // namespace
