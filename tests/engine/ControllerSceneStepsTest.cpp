// The "<<", "-" and "+" buttons step through the scenes: they take input only while the
// current layer has more than one scene and no fade runs. The scene list changes on the
// message thread and fades start and end on the processing thread, in any order.

#include "tests/engine/ControllerFixture.h"

#include <functional>
#include <memory>
#include <vector>

namespace ControllerTest
{
namespace
{

class SceneSteps : public ControllerFixture
{
protected:
    // Every page write requested so far is done.
    void settlePage()
    {
        controller->getSceneEditor()->flushPageWrites();
        controller->getTransitionsController()->flushPageWrites();
        messageThread->runPending();
    }

    std::vector<bool> steps()
    {
        auto& p = page();
        return { p.sceneStartButton.enabled, p.sceneMinusButton.enabled, p.scenePlusButton.enabled };
    }

    static std::vector<bool> all(bool enabled) { return { enabled, enabled, enabled }; }

    // Blocks until no fade runs any more; false when that never happens.
    bool runUntilTheFadeEnds()
    {
        for (int i = 0; i < 10000 && main().hasActiveTransition.get(); ++i)
            block();
        return !main().hasActiveTransition.get();
    }
};

TEST_F(SceneSteps, FollowTheListAndTheRunningFadeWhicheverChangesLast)
{
    struct Case
    {
        const char* name;
        std::function<void()> edit;
        bool stepsOnceTheFadeEnds;
    };
    const Case cases[] = {
        { "the second scene removed", [this] { page().sceneRemoveButton.up.perform(); }, false },
        { "a third scene inserted", [this] { page().sceneInsertButton.up.perform(); }, true },
        { "a list of one scene announced",
          [this] {
              std::vector<std::shared_ptr<Layer>> one { std::make_shared<Layer>() };
              main().session.group.layers.swapIn(one);
              main().session.group.layers.action.perform();
          },
          false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        controller.reset(); // saves its project into the store
        store->stored = projectText(1, 2, [](DataModel& m) {
            for (const auto& scene : m.main.session.group.layers.copy().at(0)->scenes.copy())
                scene->transitionTime.set(1.0f);
        });
        build(true);
        settlePage();
        ASSERT_EQ(steps(), all(true));

        page().scenePlusButton.down.perform();
        block();
        settlePage();
        ASSERT_TRUE(main().hasActiveTransition.get());
        EXPECT_EQ(steps(), all(false)) << "while the fade runs";

        c.edit();
        settlePage();
        EXPECT_EQ(steps(), all(false)) << "edited while the fade runs";

        ASSERT_TRUE(runUntilTheFadeEnds());
        settlePage();
        EXPECT_EQ(steps(), all(c.stepsOnceTheFadeEnds)) << "once the fade has ended";
    }
}

} // namespace
} // namespace ControllerTest
