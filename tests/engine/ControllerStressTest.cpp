// The whole Controller under load from every side at once, with its own timers running: a
// processing thread running fades, the message thread operating and reading the pages (as a
// paint does) and loading projects, a host thread writing the performer values as host
// parameters do, and a thread saving the project as a host asks for its state. Meant for
// ThreadSanitizer. Every thread does a fixed amount of work, however slowly the machine runs;
// only the watchdog bounds the run in time, against deadlocks.

#include "tests/engine/ControllerFixture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ControllerTest
{
namespace
{

using namespace std::chrono_literals;

// What each thread does at least before the run ends.
constexpr std::uint64_t minimumBlocks = 400;
constexpr std::uint64_t minimumPageSteps = 432; // every 36th step loads a project
constexpr std::uint64_t minimumLoads = minimumPageSteps / 36;
constexpr std::uint64_t minimumFades = 20;
constexpr std::uint64_t minimumHostSteps = 500;
constexpr std::uint64_t minimumStateTexts = 20;

// What a paint of the pages reads: the tap's caption and the controls whose enabled state
// follows the running fade and the scene list.
std::size_t readPagesAsAPaintDoes(ViewModel::MainView& page)
{
    std::size_t seen = page.tapButton.caption.size();
    for (const auto* button : { &page.jumpButton, &page.cancelButton, &page.gotoButton, &page.sceneStartButton,
                                &page.sceneMinusButton, &page.scenePlusButton })
        seen += button->enabled ? 1u : 0u;
    seen += page.gotoSlider.enabled.value ? 1u : 0u;
    seen += page.xyView.enabled.value ? 1u : 0u;
    return seen;
}

// Aborts the program, saying how far the threads got, when they do not finish in time: a
// deadlock would otherwise hang the test run.
class Watchdog
{
public:
    explicit Watchdog(std::function<std::string()> progress, std::chrono::seconds limit = std::chrono::seconds(480))
        : thread([this, limit, progress = std::move(progress)] {
              std::unique_lock<std::mutex> lock(mutex);
              if (!done.wait_for(lock, limit, [this] { return finished; }))
              {
                  std::fprintf(stderr, "Controller stress: not done within %lld s (%s), deadlock?\n",
                               static_cast<long long>(limit.count()), progress().c_str());
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
        }
        done.notify_all();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread thread;
};

TEST_F(ControllerFixture, ProcessingPagesHostAndStateTogetherStayConsistent)
{
    auto synth = devices->addDevice("Fake Synth", "fake-1");
    store->stored = projectText(2, 2, [](DataModel& m) {
        m.midiOutput.set("Fake Synth");
        // Every scene change fades, also into scenes inserted meanwhile: a few blocks each.
        m.main.session.overrideTransportTransition.set(true);
        m.main.session.overrideTransportTransitionTime.set(0.2f);
        auto s = m.main.session.group.layers.copy().at(0)->scenes.copy().at(0);
        s->automationData.automation_X.set(std::vector<float>(200, 0.25f));
        s->automationData.automation_Y.set(std::vector<float>(200, 0.75f));
        s->holdMode.value.store(2);
    });
    build(true, TickSource::timer);
    controller->prepare(44100, 512);

    std::atomic<bool> stop { false };
    std::atomic<int> badMessages { 0 };
    std::atomic<int> unreadableTexts { 0 };
    std::atomic<int> failedLoads { 0 };
    std::atomic<std::uint64_t> blocks { 0 };
    std::atomic<std::uint64_t> loads { 0 };
    std::atomic<std::uint64_t> fades { 0 };
    std::atomic<std::uint64_t> hostSteps { 0 };
    std::atomic<std::uint64_t> stateTexts { 0 };
    std::atomic<std::uint64_t> pageSteps { 0 };
    std::mutex textMutex;
    std::string latestText = controller->saveToJSONString();
    Watchdog watchdog([&] {
        return "page steps " + std::to_string(pageSteps.load()) + ", loads " + std::to_string(loads.load()) +
               ", blocks " + std::to_string(blocks.load()) + ", fades " + std::to_string(fades.load()) +
               ", host steps " + std::to_string(hostSteps.load()) + ", texts " + std::to_string(stateTexts.load());
    });

    // Counted where the engine reports it, on the processing thread.
    Vantaform::SubscribeWithoutUpdateToActionFunction countFades(main().hasActiveTransition.action, [&] {
        if (main().hasActiveTransition.get())
            ++fades;
    });
    const auto othersDone = [&] {
        return blocks.load() >= minimumBlocks && fades.load() >= minimumFades && hostSteps.load() >= minimumHostSteps &&
               stateTexts.load() >= minimumStateTexts;
    };

    std::thread processing([&] {
        Tessvar::BusReference in;
        std::vector<float> samples(512, 1.0f);
        Tessvar::BusReference out(1);
        out.channels[0] = { samples.size(), samples.data() };
        std::vector<Tessvar::TimedRawMIDIData> list;
        list.reserve(1024);
        while (!stop.load())
        {
            controller->process(in, out, 512);
            controller->processRawMIDIOutput(list);
            for (const auto& m : list)
                if (m.sampleOffset >= 512 || m.bytes.size() != 3 || (m.bytes[0] & 0xF0) != 0xB0)
                    ++badMessages;
            ++blocks;
        }
    });

    std::thread host([&] {
        auto& controls = main().controls;
        for (int k = 0; !stop.load(); ++k)
        {
            controls.touchX.set(static_cast<float>(k % 17) / 16.0f);
            controls.touchY.set(static_cast<float>(k % 13) / 12.0f);
            controls.holdMode.set(static_cast<std::uint64_t>((k / 50) % 4));
            controls.reverse.set(k % 3 == 0);
            controls.ping.set(k % 11 == 0);
            controls.toggle.set(k % 2 == 0);
            if (k % 9 == 0)
                controls.trigger.set(true);
            ++hostSteps;
            std::this_thread::sleep_for(100us);
        }
    });

    std::thread state([&] {
        while (!stop.load())
        {
            std::string text = controller->saveToJSONString();
            // Every text handed out must read back on its own.
            DataModel scratch;
            try
            {
                readProjectText(text, scratch);
            }
            catch (const std::exception&)
            {
                ++unreadableTexts;
            }
            {
                std::lock_guard<std::mutex> lock(textMutex);
                latestText.swap(text);
            }
            ++stateTexts;
            std::this_thread::sleep_for(1ms);
        }
    });

    // Kept so that the reads are not optimised away.
    std::atomic<std::size_t> painted { 0 };
    std::thread messages([&] {
        messageThread->setOwner(std::this_thread::get_id());
        auto& mainPage = page();
        auto& setupPage = controller->getMutableViewModel().setupView;
        auto& pad = mainPage.xyView;
        for (std::uint64_t k = 0; k < minimumPageSteps || loads.load() < minimumLoads || !othersDone(); ++k)
        {
            pad.touchX.set(static_cast<float>(k % 10) / 10.0f);
            pad.touchY.set(static_cast<float>(k % 7) / 7.0f);
            if (k % 5 == 0)
                pad.touchHit.set(k % 10 == 0);
            switch (k % 12)
            {
                case 0: mainPage.scenePlusButton.down.perform(); break;
                case 1: mainPage.sceneMinusButton.down.perform(); break;
                case 2: mainPage.layerPlusButton.down.perform(); break;
                case 3: mainPage.layerMinusButton.down.perform(); break;
                case 4:
                    if (main().getScenesCount() < 4)
                        mainPage.sceneInsertButton.up.perform();
                    else
                        mainPage.sceneRemoveButton.up.perform();
                    break;
                case 5:
                    if (main().session.group.layers.size() < 3)
                        setupPage.layerInsertButton.up.perform();
                    else
                        setupPage.layerRemoveButton.up.perform();
                    break;
                case 6:
                    mainPage.holdModeSwitch.hitIndex = static_cast<std::uint64_t>(k % 4);
                    mainPage.holdModeSwitch.up.perform();
                    break;
                case 7: mainPage.triggerButton.down.perform(); break;
                case 8:
                    mainPage.smallDirectionButton.up.perform();
                    mainPage.tapButton.down.perform();
                    break;
                case 9:
                    if (k % 36 == 9)
                    {
                        std::string text;
                        {
                            std::lock_guard<std::mutex> lock(textMutex);
                            text = latestText;
                        }
                        if (controller->loadFromJSONString(text))
                            ++loads;
                        else
                            ++failedLoads;
                    }
                    break;
                case 10: mainPage.holdModeSwitch.doubleHit.perform(); break;
                default: mainPage.sceneStartButton.down.perform(); break;
            }
            messageThread->runPending();
            painted += readPagesAsAPaintDoes(mainPage);
            ++pageSteps;
        }

        // No more rebuilds: one tap, then the pages are read while the tap's tick counts the
        // pause up to its end, which puts the caption back.
        mainPage.tapButton.down.perform();
        messageThread->runPending();
        while (mainPage.tapButton.caption != "tap")
        {
            painted += readPagesAsAPaintDoes(mainPage);
            messageThread->runPending();
            std::this_thread::yield();
        }
        stop.store(true);
        messageThread->runPending();
    });

    messages.join();
    state.join();
    host.join();
    processing.join();
    messageThread->setOwner(std::this_thread::get_id());
    messageThread->runPending();

    EXPECT_EQ(failedLoads.load(), 0);
    EXPECT_EQ(unreadableTexts.load(), 0);
    EXPECT_EQ(badMessages.load(), 0);

    // Quiet again, the project still works end to end: the page shows the current scene, the
    // controls that follow the fade show whether one runs, and a touch reaches the chosen port.
    controller->getSceneEditor()->flushPageWrites();
    controller->getTransitionsController()->flushPageWrites();
    messageThread->runPending();
    EXPECT_EQ(page().holdModeSwitch.value, main().getCurrentScenePtr()->holdMode.get());
    const bool running = main().hasActiveTransition.get();
    const bool steps = !running && main().getCurrentLayerPtr()->scenes.size() > 1;
    EXPECT_EQ(page().jumpButton.enabled, running);
    EXPECT_EQ(page().gotoButton.enabled, !running);
    EXPECT_EQ(page().xyView.enabled.value, !running);
    for (const auto* button : { &page().sceneStartButton, &page().sceneMinusButton, &page().scenePlusButton })
        EXPECT_EQ(button->enabled, steps) << button->caption;
    EXPECT_TRUE(synth->isOpen());
    controller.reset();
    EXPECT_GE(store->forceSaves, 1);
}

} // namespace
} // namespace ControllerTest
