// Whether the engine is at rest between blocks, through the whole Controller: a clock-paced
// host rests it only when the coming blocks would send and change nothing unless another
// thread changes something. A played loop, a recording, a running fade or a recorded start
// motion keep it busy; an empty recording played, a loop stopped, a finished once-through
// and a finished fade let it rest.

#include "tests/engine/ControllerFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace ControllerTest
{
namespace
{

class EngineAtRest : public ControllerFixture
{
protected:
    void SetUp() override
    {
        build(true);
        ASSERT_TRUE(controller->loadFromJSONString(projectText(2, 2)));
        controller->prepare(44100, 512);
        block();
    }

    Scene& current() { return *main().getCurrentScenePtr(); }

    void holdMode(std::size_t mode)
    {
        page().holdModeSwitch.hitIndex = mode;
        page().holdModeSwitch.up.perform();
    }

    void record(std::vector<float> values)
    {
        current().automationData.automation_X.set(values);
        current().automationData.automation_Y.set(std::move(values));
    }

    // Runs `blocks` blocks and tells whether the engine is then at rest.
    bool atRestAfter(int blocks)
    {
        for (int i = 0; i < blocks; ++i)
            block();
        return controller->isEngineAtRest();
    }
};

const std::vector<float> sweep = { 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 0.8f, 0.6f, 0.4f, 0.2f };

TEST_F(EngineAtRest, BusyWhileSomethingMovesAtRestOtherwise)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        bool atRest;
    };
    const Case cases[] = {
        { "a new project", [] {}, true },
        { "a touch with hold mode off", [this] { touch(0.3f, 0.7f); }, true },
        { "a loop played",
          [this] {
              holdMode(2);
              record(sweep);
              lift();
          },
          false },
        { "a loop mode with nothing recorded",
          [this] {
              holdMode(2);
              record({});
              lift();
          },
          true },
        { "a recording",
          [this] {
              holdMode(2);
              touch(0.3f, 0.7f);
          },
          false },
        // Hold mode off leaves the played motion running into the mix until the pad is touched.
        { "a loop left playing in hold mode off",
          [this] {
              holdMode(2);
              record(sweep);
              lift();
              block();
              holdMode(0);
          },
          false },
        { "a loop stopped by hold mode off and a touch",
          [this] {
              holdMode(2);
              record(sweep);
              lift();
              block();
              holdMode(0);
              touch(0.3f, 0.7f);
          },
          true },
        { "a running fade",
          [this] {
              scene(0, 1)->transitionTime.set(5.0f);
              main().currentScene.set(1);
          },
          false },
        { "a recorded start motion played",
          [this] {
              current().automationData.automation_start.set({ 0.1f, 0.5f, 0.9f });
              current().playStart.set(true);
          },
          false },
        { "a start motion switched on with nothing recorded", [this] { current().playStart.set(true); }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetUp();
        c.arrange();
        EXPECT_EQ(atRestAfter(2), c.atRest);
    }
}

TEST_F(EngineAtRest, RestsOnceAFadeOrAOnceThroughHasEnded)
{
    // A fade of a tenth of a second: some nine blocks.
    scene(0, 1)->transitionTime.set(0.1f);
    scene(1, 1)->transitionTime.set(0.1f);
    main().currentScene.set(1);
    EXPECT_FALSE(atRestAfter(1));
    EXPECT_TRUE(anyFadeRunning());
    EXPECT_TRUE(atRestAfter(20));
    EXPECT_FALSE(anyFadeRunning());

    // Once mode plays the recording through once when toggled, then stops.
    holdMode(3);
    record(sweep);
    current().toggle.set(true);
    EXPECT_FALSE(atRestAfter(2));
    current().toggle.set(false);
    // Ten steps of 735 samples each, and more.
    EXPECT_TRUE(atRestAfter(40));
    EXPECT_FALSE(current().automationData.settings.play.get());
}

} // namespace
} // namespace ControllerTest
