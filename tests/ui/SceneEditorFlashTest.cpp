/*
 * Checks how long the trigger buttons stay lit and on which thread the page is written. A trigger
 * from a button, the scene or the host lights both trigger buttons, and in most tests the flash
 * runs on only when the test calls advanceFlashClock. Tests that give rebuild a
 * ManualMessageThread must call flushPageWrites and then runPending before they read what another
 * thread's change did to the page. The last test uses timer ticks instead and rebuilds editors
 * while a host thread keeps changing the bound values.
 */
#include "tests/ui/SceneEditorFixture.h"

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace SceneEditorTest
{
namespace
{

using namespace std::chrono_literals;

class SceneEditorFlash : public SceneEditorFixture
{
protected:
    void SetUp() override
    {
        SceneEditorFixture::SetUp();
        // The base SetUp only makes the project; this call builds the first editor, on the second
        // scene of the first layer.
        select(0, 1);
    }

    // Runs `fn` on another thread and reports whether it returned in good time; a call that
    // waits for the flash's hand-driven clock would never return.
    static bool returnsWithoutWaiting(const std::function<void()>& fn)
    {
        // The launch policy matters: a deferred task would never start under wait_for, which would
        // then not report ready.
        auto done = std::async(std::launch::async, fn);
        return done.wait_for(60s) == std::future_status::ready;
    }
};

TEST_F(SceneEditorFlash, EveryTriggerLightsBothButtonsForAFlash)
{
    struct Case
    {
        const char* name;
        std::function<void()> trigger;
    };
    const Case cases[] = {
        { "trigger button", [&] { press(page().triggerButton); } },
        { "short trigger button", [&] { press(page().smallTriggerButton); } },
        { "the scene's trigger", [&] { settings().trigger.action.perform(); } },
        { "the host's trigger", [&] { main().controls.trigger.set(true); } },
    };
    // The cases share one editor, so each must end with the lights out, or the next could pass on
    // a flash left over from it.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.trigger();
        EXPECT_TRUE(triggerLit());
        EXPECT_TRUE(smallTriggerLit());
        // The flash is advanced in two parts to pin its end: still lit one millisecond before the
        // full time, dark exactly at it.
        editor->advanceFlashClock(SceneEditor::flashMilliseconds - 1);
        EXPECT_TRUE(triggerLit());
        editor->advanceFlashClock(1);
        EXPECT_FALSE(triggerLit());
        EXPECT_FALSE(smallTriggerLit());
    }
}

TEST_F(SceneEditorFlash, ATriggerDuringAFlashNeverWaitsAndStartsTheFlashAnew)
{
    press(page().triggerButton);
    editor->advanceFlashClock(60);
    // The press runs on another thread because only this thread moves the clock; a press that
    // waited for the running flash could not return.
    ASSERT_TRUE(returnsWithoutWaiting([&] { press(page().triggerButton); }));
    // Now 120 ms have passed since the first press but only 60 since the second. The light is
    // still on because the second press restarted the count; 40 ms more end it.
    editor->advanceFlashClock(60);
    EXPECT_TRUE(triggerLit());
    editor->advanceFlashClock(40);
    EXPECT_FALSE(triggerLit());
    EXPECT_FALSE(smallTriggerLit());
}

TEST_F(SceneEditorFlash, APendingFlashEndsWithItsEditor)
{
    struct Case
    {
        const char* name;
        std::function<void()> end;
    };
    const Case cases[] = {
        { "rebuilt for the same scene", [&] { rebuild(); } },
        { "rebuilt for another scene", [&] { select(1, 2); } },
        { "destroyed", [&] { editor.reset(); } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Select again for each case, since the one before may have left another scene or no
        // editor at all.
        select(0, 1);
        press(page().triggerButton);
        ASSERT_TRUE(triggerLit());
        // The clock is not advanced here, so only the end of the old editor can put the lights
        // out.
        c.end();
        EXPECT_FALSE(triggerLit());
        EXPECT_FALSE(smallTriggerLit());
    }

    // The new editor flashes as usual.
    select(0, 1);
    press(page().smallTriggerButton);
    EXPECT_TRUE(triggerLit());
    editor->advanceFlashClock(SceneEditor::flashMilliseconds);
    EXPECT_FALSE(triggerLit());
}

TEST_F(SceneEditorFlash, PageWritesCausedElsewhereAreMadeOnTheMessageThread)
{
    auto messageThread = std::make_shared<OvfTest::ManualMessageThread>();
    rebuild(messageThread);
    // The counters take this thread as their owner, so a page write made directly by the worker
    // below would count as foreign.
    Counter reverseShown(page().reverseButton.toggle.action);
    Counter triggerShown(page().triggerButton.toggle.action);
    Counter holdModeShown(page().smallHoldModeButton.valueChanged);
    Counter toggleShown(page().toggleButton.toggle.action);

    // A host's parameter thread, which may be the processing thread: the scene follows at
    // once, and the caller never waits for the page.
    ASSERT_TRUE(returnsWithoutWaiting([&] {
        auto& controls = main().controls;
        controls.reverse.set(true);
        controls.holdMode.set(2);
        controls.toggle.set(true);
        controls.trigger.set(true);
    }));
    // These reads come before runPending: the scene must already have changed inside the host's
    // own calls.
    EXPECT_TRUE(settings().reverse.get());
    EXPECT_EQ(current()->holdMode.get(), 2u);
    EXPECT_TRUE(current()->toggle.get());

    editor->flushPageWrites();
    messageThread->runPending();
    EXPECT_TRUE(page().reverseButton.toggle.value);
    EXPECT_EQ(page().smallHoldModeButton.caption, "L");
    EXPECT_EQ(page().holdModeSwitch.value, 2u);
    EXPECT_TRUE(page().toggleButton.toggle.value);
    EXPECT_TRUE(triggerLit());

    // The flash ends on the message thread too.
    editor->advanceFlashClock(SceneEditor::flashMilliseconds);
    // The end of the flash is itself a queued page write, so the light stays on until the queue
    // runs.
    EXPECT_TRUE(triggerLit());
    messageThread->runPending();
    EXPECT_FALSE(triggerLit());

    for (const Counter* c : { &reverseShown, &triggerShown, &holdModeShown, &toggleShown })
    {
        // Without this check, a control that was never written would also pass with no foreign
        // performs.
        EXPECT_GT(c->count, 0);
        EXPECT_EQ(c->foreign, 0);
    }
}

TEST_F(SceneEditorFlash, PageWritesQueuedForADestroyedEditorDoNothing)
{
    auto messageThread = std::make_shared<OvfTest::ManualMessageThread>();
    rebuild(messageThread);
    std::thread host([&] {
        main().controls.reverse.set(true);
        main().controls.trigger.set(true);
    });
    host.join();
    editor->flushPageWrites();
    // The queue must hold something before the editor goes, or running it afterwards would prove
    // nothing.
    ASSERT_GT(messageThread->queued(), 0u);

    editor.reset();
    // Subscribed after the reset, so it counts only what the leftover queue entries do.
    Counter reverseShown(page().reverseButton.toggle.action);
    messageThread->runPending();
    EXPECT_EQ(reverseShown.count, 0);
    EXPECT_FALSE(triggerLit());
}

TEST_F(SceneEditorFlash, AFlashCancelledOffTheMessageThreadIsClearedThere)
{
    auto messageThread = std::make_shared<OvfTest::ManualMessageThread>();
    rebuild(messageThread);
    press(page().triggerButton);
    ASSERT_TRUE(triggerLit());

    // The plug-in's processor may be destroyed on a host's thread.
    std::thread other([&] { editor.reset(); });
    other.join();
    // The destroying thread must not touch the page; it leaves the clearing in the queue, so the
    // button is still lit.
    EXPECT_TRUE(triggerLit());
    Counter cleared(page().triggerButton.toggle.action);
    messageThread->runPending();
    EXPECT_FALSE(triggerLit());
    EXPECT_FALSE(smallTriggerLit());
    EXPECT_EQ(cleared.foreign, 0);
}

// Editors are rebuilt while their own timers refresh the pad and a host thread changes every
// bound value, triggers, and moves the touch. Run under the sanitizers: no report, no crash,
// and the page ends in line with the scene. A fixed number of rebuilds, each met by host
// changes, however slowly the machine runs.
TEST_F(SceneEditorFlash, RebuildsDuringRefreshesAndHostChangesAreClean)
{
    constexpr int rebuilds = 200;
    auto messageThread = std::make_shared<OvfTest::ManualMessageThread>();
    auto s = current();
    s->automationData.automation_X.set(std::vector<float>(300, 0.25f));
    s->automationData.automation_Y.set(std::vector<float>(300, 0.75f));
    rebuild(messageThread, TickSource::timer);

    std::atomic<bool> stop { false };
    std::atomic<int> hostSteps { 0 };
    std::thread host([&] {
        auto& controls = main().controls;
        for (int k = 0; !stop.load(); ++k)
        {
            // The different divisors keep mixing the values; the whole pattern repeats only after
            // 420 steps. Hold mode 3 is among them, which makes the editor clear the direction
            // flags while the host sets them.
            controls.holdMode.set(static_cast<std::uint64_t>(k % 4));
            controls.reverse.set(k % 3 == 0);
            controls.ping.set(k % 5 == 0);
            controls.toggle.set(k % 2 == 0);
            controls.trigger.set(k % 7 == 0);
            controls.speed.set(static_cast<float>(k % 4));
            controls.touchX.set(static_cast<float>(k % 10) / 10.0f);
            controls.touchHit.set(k % 4 == 0 ? 1.0f : 0.0f);
            ++hostSteps;
            std::this_thread::yield();
        }
    });

    for (int i = 0; i < rebuilds; ++i)
    {
        // The host is at work between any two rebuilds.
        const int seen = hostSteps.load();
        // Waits until the host has finished at least one more full round of changes.
        while (hostSteps.load() == seen)
            std::this_thread::yield();
        // Switches between scenes 1 and 2 by hand, because select would rebuild with manual ticks
        // and no message thread.
        main().currentScene.value.store(static_cast<std::uint64_t>(i % 2 + 1));
        rebuild(messageThread, TickSource::timer);
        if (i % 3 == 0)
            page().holdModeSwitch.doubleHit.perform();
        messageThread->runPending();
    }
    stop.store(true);
    host.join();

    // The host has stopped, so once the last writes are flushed and run, page and scene must
    // agree.
    editor->flushPageWrites();
    messageThread->runPending();
    EXPECT_EQ(page().reverseButton.toggle.value, settings().reverse.get());
    EXPECT_EQ(page().holdModeSwitch.value, current()->holdMode.get());
    EXPECT_EQ(page().toggleButton.toggle.value, current()->toggle.get());

    editor.reset();
    // The last host trigger may have left a flash lit; the reset editor's queued clearing has to
    // run before the lights are read.
    messageThread->runPending();
    EXPECT_FALSE(triggerLit());
    EXPECT_FALSE(smallTriggerLit());
}

} // namespace
} // namespace SceneEditorTest
