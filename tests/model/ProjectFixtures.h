/*
 * Builds the data that the project tests share: a filled-in project, the default project as a JSON
 * document with handles into its first layer and scene, and a temporary folder for files.
 * makeRichProject sets the values of a model handed to it and gives it a new layer list.
 * firstLayer and firstScene return references into the caller's document, so a change through them
 * changes that document, and they last only as long as it does. TemporaryFolder owns its folder,
 * so a test must keep the object alive while it uses path.
 */
#pragma once

// Projects for the model tests: a rich one that touches every kind of stored value.

#include "app/model/DataModel.h"
#include "app/model/DataModelJSON.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace orvalund::test
{

// Each value is computed from its index, not from the one before it, so rounding errors do not add
// up. ramp(3, 0.3f, -0.05f) gives about 0.3, 0.25 and 0.2, and n = 0 gives an empty list.
inline std::vector<float> ramp(std::size_t n, float start, float step)
{
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = start + step * static_cast<float>(i);
    return v;
}

// Three layers of four scenes each. Every stored key holds a value other than its default in at
// least one place (a reader that skipped a key would leave the default there), and layers and
// scenes differ from their neighbours, so a value read into the wrong place shows.
inline void makeRichProject(DataModel& m)
{
    m.localGroup.set(3);
    m.midiOutput.set("Port \xc3\xb8 2");
    m.controlFrequency.set(120);
    m.layerControlSelection.set(2);
    m.layerEditSliderSelection.set(4);

    auto& s = m.main.session;
    s.sessionID.set("gig \xe6\x97\xa5");
    s.enableScenes.set(true);
    s.enableLayers.set(true);
    s.displayTiming.set(true);
    s.displayScenes.set(true);
    s.displayTransitions.set(true);
    s.displayTransform.set(true);
    s.singleControlSwitchScenes.set(true);
    s.overrideTransportTransition.set(true);
    s.overrideTransportTransitionTime.set(2.5f);
    s.mainViewLayout.set(3);

    auto& t = s.transform;
    t.mode.set(2);
    t.motionMove.set(true);
    t.motionRotate.set(true);
    t.motionScale.set(true);
    t.motionClip.set(true);
    t.keepCenter.set(true);
    t.moveX.set(0.1f);
    t.moveY.set(-0.2f);
    t.rotate.set(0.125f);
    t.scale.set(0.5f);
    t.flipX.set(0.0f);
    t.flipY.set(0.75f);
    t.automation_MoveX.set(ramp(5, 0.0f, 0.1f));
    t.automation_MoveY.set(ramp(4, -0.1f, 0.05f));
    t.automation_Rotate.set(ramp(3, 0.3f, -0.05f));
    t.automation_Scale.set({ 0.25f });
    t.automation_FlipX.set({ 0.0f, 1.0f, 0.5f });
    t.automation_FlipY.set({ 1.0f, 0.0f });

    std::vector<std::shared_ptr<Layer>> layers;
    for (int l = 0; l < 3; ++l)
    {
        auto layer = std::make_shared<Layer>();
        layer->outputX.set(0.25f * static_cast<float>(l));
        layer->outputY.set(0.1f);
        layer->outputHit.set(l == 1 ? 1.0f : 0.0f);
        layer->hue.set(40.0f * static_cast<float>(l + 1));
        layer->override_hue.set(l != 0);
        // Adds the layer index, so one field holds neighbouring values in the three layers:
        // byte(40) gives 40, 41 and 42.
        const auto byte = [l](int base) { return static_cast<std::uint8_t>(base + l); };
        layer->x.channel = byte(2);
        layer->x.cc = byte(40);
        layer->x.min = byte(3);
        layer->x.max = byte(110);
        layer->y.channel = byte(5);
        layer->y.cc = byte(30);
        layer->y.min = byte(10);
        layer->y.max = byte(90);
        layer->hit.channel = byte(8);
        layer->hit.cc = byte(50);
        layer->hit.min = 5;
        layer->hit.max = byte(100);
        layer->x.override_channel.set(l == 1);
        layer->x.override_cc.set(l != 0);
        layer->x.override_min.set(true);
        layer->x.override_max.set(l == 0);
        layer->y.override_channel.set(true);
        layer->y.override_cc.set(l != 1);
        layer->y.override_min.set(l == 2);
        layer->y.override_max.set(true);
        layer->hit.override_channel.set(l == 0);
        layer->hit.override_cc.set(true);
        layer->hit.override_min.set(l != 2);
        layer->hit.override_max.set(l == 2);
        layer->commonChannel.set(l == 0);
        layer->override_commonChannel.set(l == 1);

        std::vector<std::shared_ptr<Scene>> scenes;
        for (int c = 0; c < 4; ++c)
        {
            auto scene = std::make_shared<Scene>();
            // Numbers the scenes across all layers from 0 to 11, so a value built on it differs in
            // all twelve: transitionTime runs from 0.5 to 11.5.
            const float k = static_cast<float>(l * 4 + c);
            scene->retrigger.set(c % 2 == 0);
            scene->sceneEnableSelection.set(static_cast<std::uint64_t>(c));
            scene->transitionTime.set(0.5f + k);
            scene->override_transitionTime.set(c == 3);
            scene->holdMode.set(static_cast<std::uint64_t>(c));
            scene->enableActionQuantize.set(true);
            scene->quantize.set(0.25f);
            scene->initialTempo.set(90.0f + k);
            scene->timeBaseTempo.set(c == 1);
            auto& d = scene->automationData;
            d.settings.play.set(true);
            d.settings.start.set(0.1f);
            d.settings.end.set(0.9f - 0.01f * k);
            d.settings.speed.set(1.5f);
            d.settings.reverse.set(c == 3);
            d.settings.ping.set(c == 2);
            d.settings.trigger.set(c == 1);
            d.settings.mix.set(0.75f - 0.125f * static_cast<float>(c));
            d.settings.loop.set(false);
            // The length depends on the scene and the start on k. Layer 2, scene 3 has k = 11, so
            // X gets 10 values rising from 0.6875 and Y gets 10 values falling from 0.3125.
            d.automation_X.set(ramp(7 + static_cast<std::size_t>(c), k / 16.0f, 0.01f));
            d.automation_Y.set(ramp(7 + static_cast<std::size_t>(c), 1.0f - k / 16.0f, -0.01f));
            d.enableMotionStart.set(true);
            d.enableMotionEnd.set(c != 2);
            d.enableMotionSpeed.set(c == 0);
            d.automation_start.set(ramp(2, 0.0f, 0.5f));
            d.automation_end.set(ramp(3 + static_cast<std::size_t>(c), 1.0f, -0.1f));
            d.automation_speed.set({ 0.5f, 1.0f, 2.0f });
            d.recordMotionStart.set(c % 2 == 1);
            d.recordMotionEnd.set(true);
            d.recordMotionSpeed.set(c == 3);
            // This block has the same fields as d.settings but gets other values, so a reader that
            // swapped the two would show.
            auto& timing = d.timingSettings;
            timing.play.set(c != 0);
            timing.start.set(0.2f);
            timing.end.set(0.8f - 0.05f * static_cast<float>(c));
            timing.speed.set(2.0f);
            timing.reverse.set(true);
            timing.ping.set(c == 0);
            timing.trigger.set(c == 2);
            timing.mix.set(0.3f);
            timing.loop.set(c == 1);
            d.useSceneAutomationSettings.set(false);
            scenes.push_back(std::move(scene));
        }
        layer->scenes.swapIn(scenes);
        layers.push_back(std::move(layer));
    }
    s.group.layers.swapIn(layers);

    m.main.currentLayer.set(1);
    m.main.currentScene.set(2);
}

// The default project as a document, and its first layer and scene, for tests that change one
// value of it.
inline json defaultJson()
{
    // The round brackets matter: with braces the library may take the value as a list and wrap it
    // in an array of one.
    return json(DataModel {});
}

inline json& firstLayer(json& j)
{
    // On a document that can be changed, operator[] inserts null for a missing key, so a misspelt
    // key would not fail here but add to the document.
    return j["main"]["session"]["group"]["layers"][0];
}

inline json& firstScene(json& j)
{
    return firstLayer(j)["scenes"][0];
}

inline std::string readWholeFile(const std::filesystem::path& p)
{
    // Binary mode keeps line ends and a byte order mark as stored. A file that cannot be opened
    // gives an empty string, not an error.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

inline std::filesystem::path dataFile(const char* name)
{
    return std::filesystem::path(OVF_TESTS_DIR) / "model" / "data" / name;
}

// A fresh, empty folder under the system's temporary folder, removed with the object.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        // Two random numbers in the name keep tests that run at the same time out of each other's
        // folders.
        std::random_device random;
        path = std::filesystem::temp_directory_path() /
               ("ovf-model-test-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TemporaryFolder()
    {
        // The overload that takes an error code reports a failed removal there instead of
        // throwing, and an exception leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    // A copy would remove the same folder when it went, while the other object still used it.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    std::filesystem::path path;
};

} // namespace orvalund::test
