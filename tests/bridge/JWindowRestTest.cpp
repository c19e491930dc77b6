// A window at rest costs nothing: JUCE's Linux peer paints from a timer at the display's
// rate, which our build of it stops once nothing is left to paint; the next repaint is painted
// all the same. Needs a display; without DISPLAY the test is skipped.

#include "tests/bridge/JBridgeTestSupport.h"
#include "tests/bridge/JXErrors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

// How often JUCE's timer thread has gone to sleep so far (its voluntary context switches);
// -1 where this system does not tell.
long timerThreadSleeps()
{
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
    {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name != "JUCE Timer")
            continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                return std::stol(line.substr(line.find(':') + 1));
    }
    return -1;
}

class PaintCounter : public juce::Component
{
public:
    void paint(juce::Graphics& g) override
    {
        ++paints;
        g.fillAll(juce::Colours::darkslategrey);
    }
    std::atomic<int> paints { 0 };
};

} // namespace

TEST(WindowRest, AWindowAtRestStopsItsPaintTimerAndStillPaintsTheNextRepaint)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "a window needs a display (DISPLAY is not set)";
    BridgeTest::ignoreXErrorsAsAnApplicationDoes();
    juce::ScopedJuceInitialiser_GUI gui;

    PaintCounter window;
    window.setSize(240, 120);
    window.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    window.setVisible(true);
    ASSERT_TRUE(BridgeTest::pumpUntil([&] { return window.paints.load() > 0; }));
    if (timerThreadSleeps() < 0)
        GTEST_SKIP() << "this system does not count a thread's sleeps";

    // At rest the timer thread sleeps at most ten times a second (its longest wait is 100 ms);
    // while the paint timer runs it wakes and sleeps at the display's rate (60-100 Hz), twice a
    // tick. A loaded machine can only make it sleep less often.
    const auto restsOverHalfASecond = [] {
        const long before = timerThreadSleeps();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(500);
        return timerThreadSleeps() - before < 20;
    };
    EXPECT_TRUE(BridgeTest::pumpUntil(restsOverHalfASecond));

    const int paintsAtRest = window.paints.load();
    window.repaint();
    EXPECT_TRUE(BridgeTest::pumpUntil([&] { return window.paints.load() > paintsAtRest; }));

    window.removeFromDesktop();
}
