// Long runs through the engine and through the whole Controller, compared line by line with
// runs recorded in data/: every Control Change message with its sample offset and bytes, and
// after every block the layers' outputs and mixes, the touch values and every active scene's
// fade state and progress (bit for bit). A change that should only make the engine faster
// must reproduce these exactly.
//
// After an intended change of the output, record the runs anew and review the difference:
//   OVF_RECORD_ENGINE_RUNS=1 build/tests/test_engine --gtest_filter='EngineRecordedRuns*'

#include "tests/engine/ControllerFixture.h"
#include "tests/engine/EngineFixture.h"

#include "app/engine/TransitionsController.h"
#include "tests/support/FakeMIDIDevices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace orvalund;

// Block lengths of a run, in turn: frames of 440 samples fall anywhere in a block, twice in
// the longer ones and in none of the shortest.
constexpr std::uint64_t blockLengths[] = { 512, 512, 333, 1024, 64, 440, 7, 512, 900 };

// Writes a float as the eight hex digits of its bit pattern, so 0.5f becomes 3f000000. Rounded
// decimals could hide a change in the last bit, and 0.0f and -0.0f, which compare equal, come out
// here as 00000000 and 80000000.
std::string bits(float f)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", std::bit_cast<std::uint32_t>(f));
    return text;
}

// A recording of `length` steps: a zig-zag through [0, 1] in steps of 1/`period`, starting at
// step `start`. Plain divisions, so the values are the same with every maths library.
std::vector<float> zigzag(std::size_t length, std::size_t start, std::size_t period)
{
    std::vector<float> values(length);
    for (std::size_t i = 0; i < length; ++i)
    {
        // The position runs round a cycle of 2 * period steps, and its second half is mirrored.
        // With start 0 and period 2 it goes 0, 1, 2, 3, 0, which gives 0, 0.5, 1, 0.5, 0. The
        // period must not be 0, since the remainder would then divide by zero.
        const std::size_t k = (start + i) % (2 * period);
        values[i] = float(k <= period ? k : 2 * period - k) / float(period);
    }
    return values;
}

// Both lists are copied, but their elements are shared pointers, so changing the returned scene
// changes the project. An index out of range throws from at().
std::shared_ptr<Scene> sceneOf(Main& main, std::size_t layer, std::size_t scene)
{
    return main.session.group.layers.copy().at(layer)->scenes.copy().at(scene);
}

void forEveryScene(Main& main, const std::function<void(std::size_t, std::size_t, Scene&)>& fn)
{
    // The loops walk copies of the lists, so the callback may replace a list of the project
    // without disturbing the walk, and the copies keep the scenes alive meanwhile.
    const auto layers = main.session.group.layers.copy();
    for (std::size_t l = 0; l < layers.size(); ++l)
    {
        const auto scenes = layers[l]->scenes.copy();
        for (std::size_t s = 0; s < scenes.size(); ++s)
            fn(l, s, *scenes[s]);
    }
}

// Where the recorded runs are.
std::filesystem::path recordingsFolder()
{
    // OVF_TESTS_DIR is joined to the literal by the compiler, so it must be defined as a string
    // literal by the build.
    return std::filesystem::path(OVF_TESTS_DIR "/engine/data");
}

// The text of one run, and its comparison with the recorded one.
class RunLog
{
public:
    explicit RunLog(std::string runName) : name(std::move(runName)) {}

    void note(const std::string& what) { text << "# " << what << '\n'; }

    void printed(const std::string& output)
    {
        // Splitting into lines gives each one its own mark, which keeps printed text apart from
        // the other records. Output "a\nb\n" adds two lines, and empty output adds none.
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);)
            text << "> " << line << '\n';
    }

    // Blocks are numbered from 0 over the whole run, so a difference found later can be traced to
    // its block: the first line of this kind reads "b 0 512".
    void blockStart(std::uint64_t samples) { text << "b " << blocks++ << ' ' << samples << '\n'; }

    void messages(const std::vector<Tessvar::TimedRawMIDIData>& list)
    {
        for (const auto& m : list)
        {
            // The offset counts from the start of the block named by the last "b" line. The cast
            // to int matters, as a stream prints a uint8_t as a character: bytes B0 01 40 at
            // sample 17 read "17 176 1 64".
            text << m.sampleOffset;
            for (const auto byte : m.bytes)
                text << ' ' << int(byte);
            text << '\n';
        }
    }

    // The list holds everything the device has received so far, and `from` is how many of those
    // messages are already in the log. Nothing is written when no new ones have come.
    void sent(const std::vector<std::vector<std::uint8_t>>& list, std::size_t from)
    {
        for (std::size_t i = from; i < list.size(); ++i)
        {
            text << "sent";
            for (const auto byte : list[i])
                text << ' ' << int(byte);
            text << '\n';
        }
    }

    // Everything the engine leaves in the project after a block.
    void state(Main& main)
    {
        text << "= " << main.hasActiveTransition.get() << ' ' << bits(main.controls.touchX.get()) << ' '
             << bits(main.controls.touchY.get());
        for (const auto& layer : main.session.group.layers.copy())
        {
            // A missing layer still gets its place in the line, so the layers after it stay at the
            // position of their index.
            if (layer == nullptr)
            {
                text << " | -";
                continue;
            }
            text << " | " << bits(layer->outputX.get()) << ' ' << bits(layer->outputY.get()) << ' '
                 << bits(layer->outputHit.get()) << ' ' << bits(layer->mixX.get()) << ' ' << bits(layer->mixY.get());
            const auto scenes = layer->scenes.copy();
            for (const auto& active : layer->activeScenes.copy())
            {
                // An active scene is written as index:state:progress, with its index in the
                // layer's scene list. One that is no longer in that list gets the list's size, so
                // in a layer of three scenes it shows as 3.
                const auto at = std::find(scenes.begin(), scenes.end(), active);
                text << ' ' << (at - scenes.begin()) << ':' << active->transitionState.get() << ':'
                     << bits(active->transitionProgress.get());
            }
        }
        text << '\n';
    }

    // Call this last in a test: a failed ASSERT in here leaves this function but not the test that
    // called it.
    void compareWithRecording() const
    {
        const auto path = recordingsFolder() / (name + ".txt");
        const std::string actual = text.str();
        // Being set is enough, whatever the value. The run then replaces its recording and returns
        // without comparing, so a pass in this mode says nothing about the output. The folder must
        // exist already, since opening the file does not create it.
        if (std::getenv("OVF_RECORD_ENGINE_RUNS") != nullptr)
        {
            std::ofstream file(path, std::ios::binary);
            file << actual;
            ASSERT_TRUE(file.good()) << "could not write " << path;
            std::printf("recorded %s (%zu bytes)\n", path.string().c_str(), actual.size());
            return;
        }
        // Binary mode on writing and reading keeps line ends as they are, so the recordings have
        // the same bytes on every platform.
        std::ifstream file(path, std::ios::binary);
        ASSERT_TRUE(file.good()) << "no recorded run at " << path;
        std::stringstream recorded;
        recorded << file.rdbuf();
        const std::string expected = recorded.str();
        if (expected == actual)
            return;

        // Where the two part, with the lines before it.
        std::istringstream e(expected);
        std::istringstream a(actual);
        std::vector<std::string> context;
        std::string le;
        std::string la;
        for (std::size_t line = 1;; ++line)
        {
            const bool moreE = static_cast<bool>(std::getline(e, le));
            const bool moreA = static_cast<bool>(std::getline(a, la));
            if (!moreE && !moreA)
                break;
            // The two texts are walked in step, and the last six equal lines are kept to show what
            // led up to the difference. Once one text has ended, its flag is false and the lines
            // count as different, whatever the string still holds.
            if (moreE && moreA && le == la)
            {
                context.push_back(le);
                if (context.size() > 6)
                    context.erase(context.begin());
                continue;
            }
            std::string before;
            for (const auto& c : context)
                before += "    " + c + "\n";
            ADD_FAILURE() << name << ": the run differs from the recording at line " << line << ", after\n"
                          << before << "recorded: " << (moreE ? le : "(end)") << "\n"
                          << "now:      " << (moreA ? la : "(end)");
            // One difference usually shifts or changes much of what follows, so the first is
            // reported and the rest left out.
            return;
        }
    }

private:
    std::string name;
    std::ostringstream text;
    std::size_t blocks = 0;
};

// A run of the engine alone, in the plug-in's way: process, then collect.
class EngineRun
{
public:
    explicit EngineRun(const std::string& name, bool standalone = false,
                       std::shared_ptr<Tessvar::IMIDIDeviceSystem> devices = nullptr)
        : e(standalone, std::move(devices)),
          log(name)
    {
    }

    Main& main() { return e.main(); }

    // Something done between blocks, with what it prints.
    void event(const std::string& what, const std::function<void()>& fn)
    {
        // The note is written before the step runs, so the lines it prints stand below its title.
        // GoogleTest allows one capture of stdout at a time, so the step must not itself call
        // event() or blocks().
        log.note(what);
        testing::internal::CaptureStdout();
        fn();
        std::fflush(stdout);
        log.printed(testing::internal::GetCapturedStdout());
    }

    // The callback gets the index within this call, starting at 0 again each time. It runs before
    // the capture begins, so what it prints does not enter the log, and what it changes is in
    // place when the block is processed.
    void blocks(int count, const std::function<void(int)>& beforeEach = nullptr)
    {
        for (int i = 0; i < count; ++i)
        {
            if (beforeEach)
                beforeEach(i);
            // The position in the table carries on from one call to the next, so after 40 blocks
            // the next one has 64 samples. Adding a block early in a test therefore changes the
            // length of the later ones. One round is 4304 samples, nine frames of 440 and 344
            // over, so the following round cuts the frames at other places.
            const std::uint64_t samples = blockLengths[next++ % std::size(blockLengths)];
            log.blockStart(samples);
            testing::internal::CaptureStdout();
            e.run(samples);
            std::fflush(stdout);
            log.printed(testing::internal::GetCapturedStdout());
            std::vector<Tessvar::TimedRawMIDIData> list;
            e.engine->processRawMIDIOutput(list);
            log.messages(list);
            if (device != nullptr)
            {
                // The device's log keeps growing, so the count seen after the previous block marks
                // where the new messages begin.
                const auto all = device->sent();
                log.sent(all, sentBefore);
                sentBefore = all.size();
            }
            log.state(e.main());
        }
    }

    EngineTest::Engine e;
    RunLog log;
    // Stays null unless the test sets it. With a device here, blocks() also logs what reached it.
    std::shared_ptr<OvfTest::FakeMIDIDeviceLog> device;

private:
    std::size_t next = 0;
    std::size_t sentBefore = 0;
};

// The hit is set after the position, so a press finds its position already in place.
void touchAt(Main& main, float x, float y, float hit)
{
    main.controls.touchX.set(x);
    main.controls.touchY.set(y);
    main.controls.touchHit.set(hit);
}

// Channels, controller numbers and ranges of every kind on five layers.
void giveLayersOverrides(EngineTest::Engine& e)
{
    // Indices 0 to 3 are used unchecked, so the project needs at least four layers; a fifth keeps
    // its defaults. Layer 0 gets channels with no override switched on, layer 2 a range running
    // downwards from 100 to 20, and layer 3 the numbers 200 and 255, which do not fit the seven
    // bits of a MIDI data byte.
    auto layers = e.layers();
    layers[0]->x.channel = 2;
    layers[0]->y.channel = 4;
    layers[0]->hit.channel = 6;
    layers[1]->commonChannel.set(false);
    layers[1]->x.override_channel.set(true);
    layers[1]->x.channel = 3;
    layers[1]->y.override_cc.set(true);
    layers[1]->y.cc = 40;
    layers[2]->x.min = 100;
    layers[2]->x.max = 20;
    layers[2]->hit.min = 10;
    layers[2]->hit.max = 90;
    layers[2]->x.override_channel.set(true);
    layers[2]->x.channel = 5;
    layers[2]->override_commonChannel.set(true);
    layers[3]->y.override_channel.set(true);
    layers[3]->y.channel = 16;
    layers[3]->x.override_cc.set(true);
    layers[3]->x.cc = 200;
    layers[3]->y.max = 255;
}
} // namespace

TEST(EngineRecordedRuns, LoopRecordingAndHoldModes)
{
    EngineRun run("loop");
    auto& e = run.e;
    e.setLayers(5, 3);
    giveLayersOverrides(e);
    forEveryScene(run.main(), [](std::size_t l, std::size_t s, Scene& scene) {
        scene.holdMode.set(2);
        scene.retrigger.set(s != 2);
        // X and Y differ in length, so they come round at different times, and each layer differs
        // from the next. Layer 1, scene 2 gets 44 steps for X and 30 for Y.
        scene.automationData.automation_X.set(zigzag(37 + 5 * l + s, l, 11 + s));
        scene.automationData.automation_Y.set(zigzag(23 + 3 * l + 2 * s, 2 * l + s, 7 + l));
    });
    e.start();
    // Ends the fades that are running once the engine has been built, so the first block starts
    // from settled scenes. It has to follow start() for that reason.
    e.finishFades();
    run.blocks(40);

    run.event("press, record", [&] {
        touchAt(run.main(), 0.3f, 0.7f, 1.0f);
        run.main().recording.set(true);
    });
    // The finger stays down and moves in every block, from (0.3, 0.7) to about (0.85, 0.37), so
    // the recorder has changing values to take.
    run.blocks(12, [&](int i) { touchAt(run.main(), 0.3f + 0.05f * float(i), 0.7f - 0.03f * float(i), 1.0f); });
    run.event("stop recording, release", [&] {
        run.main().recording.set(false);
        run.main().controls.touchHit.set(0.0f);
    });
    run.blocks(40);
    run.event("scene 1", [&] { run.main().currentScene.set(1); });
    run.blocks(30);
    // The mode changes on layer 0 alone; the other layers keep mode 2, so one run shows both side
    // by side.
    run.event("hold mode off", [&] { sceneOf(run.main(), 0, 1)->holdMode.set(0); });
    // The pad is pressed in blocks 0, 3, 6 and 9 and released in between, while X moves on in
    // every block.
    run.blocks(10, [&](int i) { touchAt(run.main(), 0.1f * float(i), 0.5f, float(i % 3 == 0)); });
    run.event("hold mode hold", [&] { sceneOf(run.main(), 0, 1)->holdMode.set(1); });
    run.blocks(10, [&](int i) { touchAt(run.main(), 0.9f - 0.05f * float(i), 0.25f, 0.0f); });
    run.event("scene 2, which carries the playing position on", [&] { run.main().currentScene.set(2); });
    run.blocks(30);
    // No block runs between the two changes, so the engine meets them together in the next one.
    run.event("layer 3, then scene 0", [&] {
        run.main().currentLayer.set(3);
        run.main().currentScene.set(0);
    });
    run.blocks(30);
    run.log.compareWithRecording();
}

TEST(EngineRecordedRuns, OnceWithToggleTriggerAndReverse)
{
    EngineRun run("once");
    auto& e = run.e;
    e.setLayers(3, 2);
    forEveryScene(run.main(), [](std::size_t l, std::size_t s, Scene& scene) {
        scene.holdMode.set(3);
        scene.automationData.automation_X.set(zigzag(50 + 7 * l, s, 13));
        scene.automationData.automation_Y.set(zigzag(31 + 2 * l, 3 + s, 9));
        auto& settings = scene.automationData.settings;
        // A window of 0.1 to 0.8 and a speed of 1.5 keep the playing position off whole steps and
        // off the ends of the recording.
        settings.start.set(0.1f);
        settings.end.set(0.8f);
        settings.speed.set(1.5f);
    });
    e.start();
    e.finishFades();
    run.blocks(10);
    // Layer 0 alone is toggled; the trigger for every scene comes later, so the other layers show
    // what the same mode does without either.
    run.event("toggle on", [&] { sceneOf(run.main(), 0, 0)->toggle.set(true); });
    run.blocks(40);
    run.event("trigger", [&] { sceneOf(run.main(), 0, 0)->automationData.settings.trigger.set(true); });
    run.blocks(20);
    run.event("reverse, trigger", [&] {
        forEveryScene(run.main(), [](std::size_t, std::size_t, Scene& scene) {
            scene.automationData.settings.reverse.set(true);
            scene.automationData.settings.trigger.set(true);
        });
    });
    run.blocks(30);
    run.event("press while toggled", [&] { touchAt(run.main(), 0.6f, 0.2f, 1.0f); });
    run.blocks(10);
    run.event("toggle off, release", [&] {
        sceneOf(run.main(), 0, 0)->toggle.set(false);
        run.main().controls.touchHit.set(0.0f);
    });
    run.blocks(10);
    run.log.compareWithRecording();
}

TEST(EngineRecordedRuns, PingPongMixAndRecordedSettings)
{
    EngineRun run("pingpong");
    auto& e = run.e;
    e.setLayers(4, 2);
    forEveryScene(run.main(), [](std::size_t l, std::size_t s, Scene& scene) {
        scene.holdMode.set(2);
        scene.automationData.automation_X.set(zigzag(40 + 3 * l, l + s, 10));
        // X grows by three steps per layer while Y shrinks by two: layer 0 has 40 and 45 steps,
        // layer 3 has 49 and 39.
        scene.automationData.automation_Y.set(zigzag(45 - 2 * l, s, 15));
        auto& settings = scene.automationData.settings;
        settings.ping.set(true);
        settings.speed.set(0.7f);
        settings.start.set(0.2f);
        settings.end.set(0.9f);
    });
    auto layers = e.layers();
    sceneOf(run.main(), 1, 0)->automationData.settings.reverse.set(true);
    sceneOf(run.main(), 2, 0)->automationData.settings.mix.set(0.5f);
    {
        auto& d = sceneOf(run.main(), 3, 0)->automationData;
        // The three recordings have 3, 2 and 4 steps, so their combinations repeat only after 12.
        // The start stays at 0.3 or below and the end at 0.8 or above, so the window never turns
        // inside out.
        d.automation_start.set({ 0.1f, 0.2f, 0.3f });
        d.automation_end.set({ 0.9f, 0.8f });
        d.automation_speed.set({ 1.0f, 2.0f, 0.5f, 1.5f });
        auto scene = sceneOf(run.main(), 3, 0);
        scene->playStart.set(true);
        scene->playEnd.set(true);
        scene->playSpeed.set(true);
    }
    e.start();
    e.finishFades();
    // Selecting a scene would not put two at full strength together, so the states and the list
    // are written directly. The list's action then tells the running engine, which swapIn alone
    // leaves to the caller.
    run.event("layer 1 plays both scenes at once", [&] {
        auto scenes = layers[1]->scenes.copy();
        for (const auto& s : scenes)
        {
            s->automationData.settings.play.value = true;
            s->transitionState.value = static_cast<std::uint64_t>(TransitionState::on);
        }
        layers[1]->activeScenes.swapIn(scenes);
        layers[1]->activeScenes.action.perform();
    });
    run.blocks(10);
    // From a position outside the window ping-pong only turns on the spot; a trigger puts it
    // on the window's edge.
    run.event("trigger every scene", [&] {
        forEveryScene(run.main(),
                      [](std::size_t, std::size_t, Scene& scene) { scene.automationData.settings.trigger.set(true); });
    });
    run.blocks(80);
    run.event("ping off on layer 3, trigger", [&] {
        auto& settings = sceneOf(run.main(), 3, 0)->automationData.settings;
        settings.ping.set(false);
        settings.trigger.set(true);
    });
    run.blocks(40);
    run.log.compareWithRecording();
}

TEST(EngineRecordedRuns, FadesAcrossSceneChangesJumpCancelAndRebuilds)
{
    EngineRun run("fades");
    auto& e = run.e;
    std::vector<std::shared_ptr<Layer>> list;
    // The last layer has two scenes where the others have four, so the later choices of scene 2
    // and 3 point past the end of its list.
    for (std::size_t l = 0; l < 6; ++l)
        list.push_back(EngineTest::Engine::makeLayer(l == 5 ? 2 : 4));
    run.main().session.group.layers.swapIn(list);
    const float times[] = { 0.5f, 1.0f, 2.0f, 0.0f };
    forEveryScene(run.main(), [&](std::size_t l, std::size_t s, Scene& scene) {
        scene.holdMode.set(2);
        scene.retrigger.set(s % 2 == 0);
        // Odd layers take a quarter of a second longer, so the layers do not finish together.
        // Scene 3 has a time of 0 on even layers and 0.25 s on odd ones, which puts a change
        // without a fade next to a short one.
        scene.transitionTime.set(times[s] + 0.25f * float(l % 2));
        // X is a single step per scene, 0.1, 0.35, 0.6 and 0.85, so a moving X mix comes from the
        // fade and not from playback. Y moves by itself in scene 2.
        scene.automationData.automation_X.set({ 0.1f + 0.25f * float(s) });
        scene.automationData.automation_Y.set(s == 2 ? zigzag(30, l, 6)
                                                     : std::vector<float> { 0.9f - 0.2f * float(s) });
    });
    e.start();
    e.finishFades();
    run.blocks(4);
    run.event("scene 1", [&] { run.main().currentScene.set(1); });
    run.blocks(8);
    run.event("scene 2 while 1 still fades in", [&] { run.main().currentScene.set(2); });
    run.blocks(30);
    run.event("override 0.3 s, scene 3", [&] {
        run.main().session.overrideTransportTransition.set(true);
        run.main().session.overrideTransportTransitionTime.set(0.3f);
        run.main().currentScene.set(3);
    });
    // These three blocks have 7, 512 and 900 samples, 1419 in all. At the usual audio rates that
    // is far less than 0.3 s, so the jump meets fades that are still running.
    run.blocks(3);
    run.event("jump", [&] { finishRunningTransitions(run.main()); });
    run.blocks(3);
    run.event("no override, scene 0", [&] {
        run.main().session.overrideTransportTransition.set(false);
        run.main().currentScene.set(0);
    });
    run.blocks(5);
    run.event("cancel", [&] {
        revertRunningTransitions(run.main());
        run.main().currentScene.set(3);
    });
    run.blocks(5);
    // The scene is chosen before the layer goes, so the list changes under a fade already asked
    // for. Layer 2 is taken from the middle, which moves the layers behind it down by one.
    run.event("scene 1, then a layer fewer while it fades", [&] {
        run.main().currentScene.set(1);
        auto layers = run.main().session.group.layers.copy();
        layers.erase(layers.begin() + 2);
        run.main().session.group.layers.swapIn(layers);
        run.main().session.group.layers.action.perform();
    });
    run.blocks(6);
    run.event("a new layer at the front while it fades", [&] {
        auto layers = run.main().session.group.layers.copy();
        auto fresh = EngineTest::Engine::makeLayer(4);
        for (const auto& s : fresh->scenes.copy())
        {
            s->holdMode.set(2);
            s->transitionTime.set(1.5f);
            s->automationData.automation_X.set({ 0.7f });
        }
        // At the front, the new layer shifts the index of every other one. State matched to layers
        // by position alone would now continue the wrong layer's fade, and the recording would
        // differ.
        layers.insert(layers.begin(), fresh);
        run.main().session.group.layers.swapIn(layers);
        run.main().session.group.layers.action.perform();
    });
    run.blocks(30);
    run.event("control frequency 120 for the next players, scene 2", [&] {
        run.e.model().controlFrequency.set(120);
        run.main().currentScene.set(2);
    });
    run.blocks(40);
    // The first line sets the value that is already current, which covers choosing the same scene
    // twice before the real change.
    run.event("select scene 2 again, then 0 while it fades", [&] {
        run.main().currentScene.set(2);
        run.main().currentScene.set(0);
    });
    // The touch moves from the first block, but the press comes only from block 21 on, so the last
    // nine blocks have the pad held down.
    run.blocks(30, [&](int i) { touchAt(run.main(), 0.02f * float(i), 0.5f, float(i > 20)); });
    run.log.compareWithRecording();
}

TEST(EngineRecordedRuns, ManyLayersFadeTogether)
{
    EngineRun run("wide");
    auto& e = run.e;
    e.setLayers(24, 2);
    forEveryScene(run.main(), [](std::size_t l, std::size_t s, Scene& scene) {
        scene.holdMode.set(2);
        // The two scenes have different times, so a fade that took its length from the wrong scene
        // would show in the recorded progress.
        scene.transitionTime.set(s == 0 ? 5.0f : 3.0f);
        scene.automationData.automation_X.set({ s == 0 ? 0.2f : 0.9f });
        scene.automationData.automation_Y.set(zigzag(20 + l, l, 5));
    });
    e.start();
    e.finishFades();
    run.blocks(2);
    run.event("scene 1", [&] { run.main().currentScene.set(1); });
    // Nine blocks are one round of the lengths, 4304 samples, a small part of either fade time at
    // the usual rates. The way back therefore starts in the middle of the fade.
    run.blocks(9);
    run.event("back to scene 0 while fading", [&] { run.main().currentScene.set(0); });
    run.blocks(30);
    run.log.compareWithRecording();
}

TEST(EngineRecordedRuns, TransformMovesTheMix)
{
    EngineRun run("transform");
    auto& e = run.e;
    e.setLayers(2, 1);
    forEveryScene(run.main(), [](std::size_t l, std::size_t, Scene& scene) {
        scene.holdMode.set(2);
        scene.automationData.automation_X.set(zigzag(30, l, 10));
        scene.automationData.automation_Y.set(zigzag(24, 3 * l, 8));
    });
    e.start();
    e.finishFades();
    auto& transform = run.main().session.transform;
    // Each block changes one part of the transform, or the centre, and the earlier values stay, so
    // the parts act in many combinations. Scale, for example, is set at blocks 2, 8, 14 and 20 to
    // -0.1, -0.2, -0.3 and 0.3.
    run.blocks(60, [&](int i) {
        switch (i % 6)
        {
            case 0: transform.moveX.set(0.05f * float(i % 5)); break;
            case 1: transform.moveY.set(-0.04f * float(i % 4)); break;
            case 2: transform.scale.set(0.1f * float(i % 7) - 0.3f); break;
            case 3: transform.flipX.set(i % 12 == 3 ? 0.0f : 1.0f); break;
            case 4: transform.rotate.set(i % 12 == 4 ? 0.25f : 0.125f); break;
            default:
                transform.centerX.set(0.25f + 0.01f * float(i));
                transform.centerY.set(0.6f);
                break;
        }
    });
    run.log.compareWithRecording();
}

TEST(EngineRecordedRuns, TheApplicationSendsThroughPortZero)
{
    auto devices = std::make_shared<OvfTest::FakeMIDIDeviceSystem>();
    auto synth = devices->addDevice("Synth", "synth-1");
    EngineRun run("application", true, devices);
    // The same fake device is given to the run, so the messages that arrive at the port are
    // compared as well as those collected from the engine.
    run.device = synth;
    auto& e = run.e;
    // The port gets its device before the engine starts, so the first values sent already have
    // somewhere to go.
    e.data->midiPorts.setPortByName(0, "Synth");
    e.setLayers(3, 2);
    forEveryScene(run.main(), [](std::size_t l, std::size_t s, Scene& scene) {
        scene.holdMode.set(s == 0 ? 0 : 2);
        scene.transitionTime.set(0.4f);
        scene.automationData.automation_X.set(zigzag(25, l + s, 6));
        scene.automationData.automation_Y.set(zigzag(19, l, 4));
    });
    e.layers()[2]->commonChannel.set(false);
    e.start();
    e.finishFades();
    run.blocks(20, [&](int i) { touchAt(run.main(), 0.05f * float(i), 1.0f - 0.05f * float(i), float(i % 4 == 1)); });
    run.event("scene 1", [&] { run.main().currentScene.set(1); });
    run.blocks(40);
    run.log.compareWithRecording();
}

namespace ControllerTest
{
namespace
{
// The whole plug-in instance, every controller attached, driven through its page.
class ControllerRecordedRun : public ControllerFixture
{
};

TEST_F(ControllerRecordedRun, ThePlugInThroughItsPage)
{
    RunLog log("controller");
    build(false);
    std::vector<std::shared_ptr<Layer>> layers;
    for (std::size_t l = 0; l < 8; ++l)
    {
        auto layer = std::make_shared<Layer>();
        // A new layer already has one scene, so two more make three. The loop below relies on that
        // when it indexes scenes 0 to 2.
        for (std::size_t s = 1; s < 3; ++s)
            layer->scenes.value.push_back(std::make_shared<Scene>());
        for (std::size_t s = 0; s < 3; ++s)
        {
            auto& scene = *layer->scenes.value[s];
            scene.holdMode.set(s == 1 ? 0 : 2);
            scene.transitionTime.set(s == 1 ? 0.5f : 1.25f);
            scene.automationData.automation_X.set(zigzag(33 + l, l + s, 8));
            scene.automationData.automation_Y.set(zigzag(21 + 2 * l, s, 5));
        }
        if (l % 3 == 1)
        {
            layer->x.override_channel.set(true);
            layer->x.channel = std::uint8_t(l + 1);
        }
        layers.push_back(layer);
    }
    // Here the engine already runs when the project is replaced, so the actions are performed by
    // hand: first for the layers, then for the scene choice, whose value has not changed. Fades
    // are finished last, as the steps before may start some.
    main().session.group.layers.swapIn(layers);
    main().session.group.layers.action.perform();
    main().currentScene.action.perform();
    finishRunningTransitions(main());

    std::size_t next = 0;
    const auto blocks = [&](int count, const std::function<void(int)>& beforeEach) {
        for (int i = 0; i < count; ++i)
        {
            if (beforeEach)
                beforeEach(i);
            const std::uint64_t samples = blockLengths[next++ % std::size(blockLengths)];
            log.blockStart(samples);
            Tessvar::BusReference in;
            Tessvar::BusReference out;
            testing::internal::CaptureStdout();
            controller->process(in, out, samples);
            std::fflush(stdout);
            log.printed(testing::internal::GetCapturedStdout());
            std::vector<Tessvar::TimedRawMIDIData> list;
            controller->processRawMIDIOutput(list);
            log.messages(list);
            // Work queued for the message thread is done at this fixed point, after the block and
            // before its state is logged. Left to a real thread's timing, the same run could log
            // different states.
            messageThread->runPending();
            log.state(main());
        }
    };
    const auto event = [&](const std::string& what, const std::function<void()>& fn) {
        log.note(what);
        testing::internal::CaptureStdout();
        fn();
        std::fflush(stdout);
        log.printed(testing::internal::GetCapturedStdout());
        // What the step queued is done before the next block, so that block sees its full effect.
        messageThread->runPending();
    };

    blocks(20, nullptr);
    event("touch and drag", [&] { touch(0.2f, 0.3f); });
    blocks(10, [&](int i) { touch(0.2f + 0.04f * float(i), 0.3f + 0.02f * float(i)); });
    event("lift", [&] { lift(); });
    blocks(20, nullptr);
    event("scene 1", [&] { main().currentScene.set(1); });
    blocks(6, [&](int i) { touch(0.5f, 0.1f * float(i)); });
    event("jump", [&] { page().jumpButton.down.perform(); });
    blocks(6, nullptr);
    event("lift, scene 2", [&] {
        lift();
        main().currentScene.set(2);
    });
    blocks(8, nullptr);
    // Eight blocks, 3792 samples, have run since scene 2 was chosen. That is well short of its
    // 1.25 s at the usual rates, so the button meets running fades.
    event("cancel", [&] { page().cancelButton.down.perform(); });
    blocks(30, nullptr);
    event("layer 4, scene 0", [&] {
        main().currentLayer.set(4);
        main().currentScene.set(0);
    });
    blocks(40, nullptr);
    log.compareWithRecording();
}
} // namespace
} // namespace ControllerTest
