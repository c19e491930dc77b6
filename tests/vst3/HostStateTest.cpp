// The project as the host's state: its layout, restores read at once on whichever thread the
// host calls from, the performer values that follow a restore, saves that never wait for a
// restore, and a restore beside the processing thread.

#include "hosts/vst3/HostState.h"

#include "extras/ParameterSubscribers.h"
#include "tests/engine/ControllerFixture.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace orvalund;
using ControllerTest::ControllerFixture;

// Ends the program when a call that must not wait has not returned within a generous bound.
template <typename F>
auto withinWatchdog(F&& f)
{
    auto result = std::async(std::launch::async, std::forward<F>(f));
    if (result.wait_for(std::chrono::seconds(120)) != std::future_status::ready)
    {
        ADD_FAILURE() << "blocked";
        std::abort();
    }
    return result.get();
}

class HostStateTest : public ControllerFixture
{
protected:
    void SetUp() override
    {
        build(false);
        state = std::make_unique<HostState>(*controller, [this] {
            ++shown;
            shownWhileRestoring = shownWhileRestoring && Tessvar::RestoreScope::isRestoring();
        });
    }
    void TearDown() override
    {
        state.reset();
        ControllerFixture::TearDown();
    }

    // A project of `layers` layers, one scene each, as a plug-in instance saves it once it has
    // read it (reading sets a scene's play switch, for one). `shape` edits the scratch model.
    static std::string project(std::size_t layers, const std::function<void(DataModel&)>& shape = nullptr)
    {
        ControllerServices services;
        services.ticks = TickSource::manual;
        services.messageThread = std::make_shared<OvfTest::ManualMessageThread>();
        Controller scratch(false, services);
        EXPECT_TRUE(scratch.loadFromJSONString(projectText(layers, 1, shape)));
        return scratch.saveToJSONString();
    }

    std::size_t layerCount() { return main().session.group.layers.size(); }
    PerformerValues performerValues()
    {
        auto& c = main().controls;
        return { c.touchX.get(), c.touchY.get(), c.touchHit.get(), c.toggle.get() };
    }

    std::unique_ptr<HostState> state;
    std::atomic<int> shown { 0 };
    std::atomic<bool> shownWhileRestoring { true };
};

TEST(HostStateLayout, TheProjectTextComesFirstAndThePerformerValuesAfterAZeroByte)
{
    const PerformerValues values { 0.25f, 0.6666667f, 1.0f, true };
    const std::string project = "{\n    \"main\": {}\n}";
    const auto state = composeHostState(project, values);
    ASSERT_EQ(state.find('\0'), project.size());
    EXPECT_EQ(state.substr(0, project.size()), project);
    EXPECT_EQ(state.substr(project.size() + 1),
              "orvalund-ff performer values 1\n"
              "{\"toggle\":true,\"touchHit\":1.0,\"touchX\":0.25,\"touchY\":0.6666666865348816}");

    const auto parts = splitHostState(state);
    EXPECT_EQ(parts.project, project);
    ASSERT_TRUE(parts.performer.has_value());
    EXPECT_EQ(*parts.performer, values);

    // What is read as a project alone, without performer values.
    struct Case
    {
        const char* what;
        std::string state;
        std::string project;
    };
    const std::vector<Case> cases = {
        { "a project file", project, project },
        { "a block of someone else's", project + std::string(1, '\0') + "JUCEPrivateData", project },
        { "our header, broken values",
          project + std::string(1, '\0') + "orvalund-ff performer values 1\n{\"touchX\":", project },
        { "a value missing",
          project + std::string(1, '\0') + "orvalund-ff performer values 1\n{\"touchX\":0,\"touchY\":0,\"touchHit\":0}",
          project },
        { "a later version", project + std::string(1, '\0') + "orvalund-ff performer values 2\n{}", project },
        { "nothing", "", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto read = splitHostState(c.state);
        EXPECT_EQ(read.project, c.project);
        EXPECT_FALSE(read.performer.has_value());
    }
}

// On the test's thread and on a host thread alike: once restore returns, the project and the
// performer values are the restored ones, and saving gives them back; a state that does not
// read changes nothing at all.
TEST_F(HostStateTest, ARestoreIsReadAtOnceOnAnyThreadAllOrNothing)
{
    for (const bool elsewhere : { false, true })
    {
        SCOPED_TRACE(elsewhere ? "host thread" : "test thread");
        const auto restore = [&](const std::string& text) {
            if (!elsewhere)
                return state->restore(text);
            bool read = false;
            std::thread host([&] { read = state->restore(text); });
            host.join();
            return read;
        };

        const auto two = composeHostState(project(2), { 0.5f, 0.25f, 1.0f, true });
        const int shownBefore = shown;
        EXPECT_TRUE(restore(two));
        EXPECT_EQ(layerCount(), 2u);
        EXPECT_EQ((performerValues()), (PerformerValues { 0.5f, 0.25f, 1.0f, true }));
        EXPECT_EQ(state->save(), two);
        EXPECT_EQ(shown, shownBefore + 1);

        // Broken texts, and one whose "main" reads while its "setup" is missing.
        auto partial = nlohmann::json::parse(project(3));
        partial.erase("setup");
        for (const std::string& bad : { std::string("{ not json"), std::string(), partial.dump(),
                                        composeHostState("{ \"main\": ", { 0.0f, 0.0f, 0.0f, false }) })
        {
            EXPECT_FALSE(restore(bad));
            EXPECT_EQ(state->save(), two);
        }
        EXPECT_EQ(shown, shownBefore + 1);

        // A project alone (a project file, an older session) leaves the four values; a
        // byte-order mark in front is skipped.
        const auto three = project(3);
        EXPECT_TRUE(restore("\xEF\xBB\xBF" + three));
        EXPECT_EQ(state->save(), composeHostState(three, { 0.5f, 0.25f, 1.0f, true }));
        EXPECT_TRUE(shownWhileRestoring);

        main().controls.toggle.set(false);
        main().controls.touchHit.set(0.0f);
    }
}

// The values that mirror the current scene take the restored scene's, the toggle reaches the
// restored scene, and the host is shown them only once everything is in.
TEST_F(HostStateTest, ThePerformerValuesFollowTheRestoredScene)
{
    const auto looping = project(1, [](DataModel& m) {
        auto scene = m.main.session.group.layers.copy().at(0)->scenes.copy().at(0);
        scene->holdMode.set(2);
        scene->automationData.settings.reverse.set(true);
        scene->automationData.settings.ping.set(true);
        scene->automationData.settings.trigger.set(true);
        scene->automationData.settings.speed.set(0.5f);
    });
    auto& controls = main().controls;
    controls.holdMode.set(3);

    std::vector<std::uint64_t> holdModeWhenShown;
    state = std::make_unique<HostState>(*controller, [&] { holdModeWhenShown.push_back(controls.holdMode.get()); });
    ASSERT_TRUE(state->restore(composeHostState(looping, { 0.1f, 0.2f, 0.0f, true })));

    EXPECT_EQ(controls.holdMode.get(), 2u);
    EXPECT_TRUE(controls.reverse.get());
    EXPECT_TRUE(controls.ping.get());
    EXPECT_TRUE(controls.trigger.get());
    EXPECT_EQ(controls.speed.get(), 0.5f);
    EXPECT_EQ(holdModeWhenShown, (std::vector<std::uint64_t> { 2 }));
    auto current = main().getCurrentScenePtr();
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->toggle.get());
    EXPECT_EQ(current->holdMode.get(), 2u);

    // The bindings stand: a host change of the hold mode still reaches the scene.
    controls.holdMode.set(1);
    EXPECT_EQ(current->holdMode.get(), 1u);
}

// A host asking for the state from inside a callback of the restore, on the restoring thread
// and on another thread meanwhile: neither waits; both get the state being restored.
TEST_F(HostStateTest, SavesDuringARestoreNeverWaitForIt)
{
    const auto two = composeHostState(project(2), { 0.75f, 0.0f, 0.0f, false });
    std::vector<std::string> seenHere, seenElsewhere;
    Vantaform::SubscribeWithoutUpdateToActionFunction asking(main().controls.touchX.action, [&] {
        seenHere.push_back(state->save());
        seenElsewhere.push_back(withinWatchdog([&] { return state->save(); }));
    });
    withinWatchdog([&] { return state->restore(two); });
    ASSERT_EQ(seenHere.size(), 1u);
    EXPECT_EQ(seenHere[0], two);
    EXPECT_EQ(seenElsewhere[0], two);
}

// A host thread restoring over and over while the processing thread runs blocks: both go on,
// every block sends what one of the two projects sends, and the processing thread allocates
// nothing. Under ThreadSanitizer this shows the two share nothing unguarded.
TEST_F(HostStateTest, ARestoreBesideTheProcessingThread)
{
    const auto loop = [](float centre) {
        return project(2, [centre](DataModel& m) {
            for (const auto& layer : m.main.session.group.layers.copy())
            {
                auto scene = layer->scenes.copy().at(0);
                std::vector<float> xs(64), ys(64);
                for (std::size_t i = 0; i < xs.size(); ++i)
                {
                    xs[i] = centre + 0.01f * float(i % 8);
                    ys[i] = 1.0f - xs[i];
                }
                scene->automationData.automation_X.set(xs);
                scene->automationData.automation_Y.set(ys);
                scene->holdMode.set(2);
            }
        });
    };
    const std::string states[] = { composeHostState(loop(0.2f), { 0.2f, 0.8f, 0.0f, false }),
                                   composeHostState(loop(0.6f), { 0.6f, 0.4f, 0.0f, false }) };
    ASSERT_TRUE(state->restore(states[0]));
    for (int i = 0; i < 4; ++i)
        block();

    constexpr int restores = 40;
    constexpr int warmBlocks = 8;
    std::atomic<bool> warm { false };
    std::atomic<bool> restoring { true };
    std::size_t allocations = 0;
    int blocks = 0;
    std::thread processing([&] {
        // As the processor does: one list kept from block to block.
        Tessvar::BusReference none;
        std::vector<Tessvar::TimedRawMIDIData> list;
        while (restoring.load() || blocks < 2 * warmBlocks)
        {
            std::optional<AllocationCounter> counter;
            if (blocks >= warmBlocks)
                counter.emplace();
            controller->process(none, none, 512);
            controller->processRawMIDIOutput(list);
            if (blocks >= warmBlocks)
                allocations += counter->count();
            if (++blocks == warmBlocks)
                warm = true;
        }
    });
    std::thread host([&] {
        while (!warm.load())
            std::this_thread::yield();
        for (int i = 0; i < restores; ++i)
            EXPECT_TRUE(state->restore(states[i % 2]));
        restoring = false;
    });
    host.join();
    processing.join();

    EXPECT_GE(blocks, 2 * warmBlocks);
    EXPECT_EQ(allocations, 0u);
    // The last state restored is in.
    EXPECT_EQ(layerCount(), 2u);
    EXPECT_EQ(scene(1, 0)->automationData.automation_X.copy().at(0), 0.6f);
}

} // namespace
