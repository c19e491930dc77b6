/*
 * Checks that a project survives being written to JSON text and read back, and that a refused read
 * leaves the model as it was. The round trips write a DataModel with projectToText, read the text
 * into a second model with readProjectText and compare the two texts. A walk over the stored keys
 * backs this up by showing that the rich fixture differs from the defaults everywhere. The refusal
 * cases damage a default project and feed it to a rich model. Later tests call from_json directly
 * on controls, scenes and layers, where a failure can leave some values changed.
 */
#include "app/model/DataModelJSON.h"
#include "app/model/DataModel.h"

#include "tests/model/ProjectFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

using namespace orvalund;

TEST(ProjectJson, DefaultProjectTextIsExact)
{
    const auto golden = test::readWholeFile(test::dataFile("default_project.json"));
    ASSERT_FALSE(golden.empty());
    const DataModel m;
    // The comparison is byte for byte, so key order, indentation and number format count as well
    // as the values.
    EXPECT_EQ(projectToText(m), golden);
}

TEST(ProjectJson, FloatsAreWrittenAsTheirWidenedValue)
{
    DataModel m;
    m.main.session.overrideTransportTransitionTime.set(0.1f);
    const auto text = projectToText(m);
    // The float nearest 0.1 is about 0.1000000014901161, and widening it to double changes
    // nothing. The writer then prints the shortest digits that give that double back, which is why
    // the text does not say 0.1.
    EXPECT_NE(text.find("\"overrideTransportTransitionTime\": 0.10000000149011612"), std::string::npos);

    DataModel back;
    readProjectText(text, back);
    EXPECT_EQ(back.main.session.overrideTransportTransitionTime.get(), 0.1f);
}

TEST(ProjectJson, RichProjectRoundTrips)
{
    DataModel rich;
    test::makeRichProject(rich);
    const auto text = projectToText(rich);

    DataModel back;
    back.main.session.tempo.set(99.0f); // run-time values are not in the text
    back.main.controls.touchX.set(0.7f);
    readProjectText(text, back);
    EXPECT_EQ(projectToText(back), text);

    // Spot checks that the text really carries the values, not only that it repeats itself.
    ASSERT_EQ(back.main.session.group.layers.size(), 3u);
    // The size assertion above has to stop the test first, because operator[] on the copied list
    // does not check its index. The shared_ptr is taken by value, so layer and scene outlive the
    // temporary lists they come from.
    const auto layer = back.main.session.group.layers.copy()[2];
    const auto scene = layer->scenes.copy()[3];
    EXPECT_EQ(layer->hit.max.load(), 102);
    EXPECT_TRUE(layer->hit.override_max.get());
    EXPECT_EQ(scene->automationData.automation_X.copy(), test::ramp(10, 11.0f / 16.0f, 0.01f));
    EXPECT_EQ(scene->holdMode.get(), 3u);
    EXPECT_EQ(back.midiOutput.get(), "Port \xc3\xb8 2");
    EXPECT_EQ(back.main.session.transform.getMatrix(), rich.main.session.transform.getMatrix());
    EXPECT_EQ(back.main.currentScene.get(), 2u);
    EXPECT_EQ(back.main.session.tempo.get(), 99.0f);
    EXPECT_EQ(back.main.controls.touchX.get(), 0.7f);
    // Non-ASCII text is written as UTF-8, not escaped.
    EXPECT_NE(text.find("gig \xe6\x97\xa5"), std::string::npos);
}

namespace
{
// Every stored key of the default project's text, by its path (list elements share one path,
// "[]"), and whether some occurrence in `rich` holds another value than the default has there.
// Layers and scenes are compared with the default project's one layer and scene.
void markDifferences(const json& rich, const json& defaults, const std::string& path,
                     std::map<std::string, bool>& differs)
{
    // Only a non-empty array of objects is walked into. An array of numbers, or one that is empty
    // in the defaults, falls through to the last branch and is compared as one value.
    const bool listOfObjects = defaults.is_array() && !defaults.empty() && defaults.front().is_object();
    if (defaults.is_object())
    {
        for (const auto& [key, value] : defaults.items())
        {
            const std::string child = path.empty() ? key : path + "." + key;
            // The contains check must come first, since operator[] on a const json needs the key
            // to exist. If it is absent, null goes down instead, so the recursion still registers
            // the paths below this key.
            markDifferences(rich.is_object() && rich.contains(key) ? rich[key] : json(), value, child, differs);
        }
    }
    else if (listOfObjects)
    {
        // Registers the paths even when `rich` has no element.
        markDifferences(defaults.front(), defaults.front(), path + "[]", differs);
        if (rich.is_array())
            for (const auto& element : rich)
                markDifferences(element, defaults.front(), path + "[]", differs);
    }
    else
    {
        // A path seen for the first time starts as false, because operator[] on the map creates
        // it. Once true it stays true: if only the second of three layers has another hue, the
        // results run false, true, true.
        differs[path] = differs[path] || rich != defaults;
    }
}
} // namespace

// A reader that skipped a key would leave the default there, so a round trip proves the key
// only when the rich project holds something else in it.
TEST(ProjectJson, RichProjectGivesEveryStoredKeyAValueOtherThanItsDefault)
{
    DataModel rich;
    test::makeRichProject(rich);
    const DataModel defaults;
    std::map<std::string, bool> differs;
    markDifferences(json(rich), json(defaults), "", differs);

    // The walk reached into the scenes.
    ASSERT_EQ(differs.count("main.session.group.layers[].scenes[].automationData.timingSettings.mix"), 1u);
    std::string atDefault;
    for (const auto& [path, differ] : differs)
        if (!differ)
            atDefault += "\n  " + path;
    EXPECT_TRUE(atDefault.empty()) << "keys left at their default:" << atDefault;
}

TEST(ProjectJson, ReadPerformsEachValuesActionButNotTheListsAction)
{
    DataModel rich;
    test::makeRichProject(rich);
    const auto text = projectToText(rich);

    DataModel m;
    int midi = 0, session = 0, frequency = 0, layerList = 0, moveX = 0;
    // The subscriptions are made on the second model after the text is ready, so the counters see
    // only what the read performs.
    Vantaform::SubscribeWithoutUpdateToActionFunction f1(m.midiOutput.action, [&] { ++midi; });
    Vantaform::SubscribeWithoutUpdateToActionFunction f2(m.main.session.sessionID.action, [&] { ++session; });
    Vantaform::SubscribeWithoutUpdateToActionFunction f3(m.controlFrequency.action, [&] { ++frequency; });
    Vantaform::SubscribeWithoutUpdateToActionFunction f4(m.main.session.group.layers.action, [&] { ++layerList; });
    Vantaform::SubscribeWithoutUpdateToActionFunction f5(m.main.session.transform.moveX.action, [&] { ++moveX; });
    readProjectText(text, m);
    EXPECT_EQ(midi, 1);
    EXPECT_EQ(session, 1);
    EXPECT_EQ(frequency, 1);
    EXPECT_EQ(moveX, 1);
    // The read replaces the one default layer by the rich project's three, yet a subscriber to the
    // list hears nothing. Code that shows the layers cannot rely on this action after a read.
    EXPECT_EQ(layerList, 0);
}

namespace
{
// A project text edited at one place, and the failure it must raise.
struct ReaderCase
{
    const char* name;
    std::function<void(json&)> edit;
    int id; // the JSON library's error id; 0 for the plain exception
    std::string what;

    // Keeps the parameter's bytes out of the test's name.
    friend void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }
};

using test::defaultJson;
using test::firstLayer;
using test::firstScene;

const std::string plain = "std::exception";

std::vector<ReaderCase> readerCases()
{
    return {
        { "EmptyObject", [](json& j) { j = json::object(); }, 403,
          "[json.exception.out_of_range.403] key 'main' not found" },
        { "NoSetup", [](json& j) { j.erase("setup"); }, 403,
          "[json.exception.out_of_range.403] key 'setup' not found" },
        { "NoMidiOutput", [](json& j) { j["setup"].erase("midiOutput"); }, 403,
          "[json.exception.out_of_range.403] key 'midiOutput' not found" },
        { "NoPerformer", [](json& j) { j["main"].erase("performer"); }, 403,
          "[json.exception.out_of_range.403] key 'performer' not found" },
        { "GatedKeyMissing", [](json& j) { j["main"]["session"].erase("displayScenes"); }, 403,
          "[json.exception.out_of_range.403] key 'displayScenes' not found" },
        { "TransformWithoutMode", [](json& j) { j["main"]["session"]["transform"].erase("mode"); }, 403,
          "[json.exception.out_of_range.403] key 'mode' not found" },
        { "SessionIdNumber", [](json& j) { j["main"]["session"]["sessionID"] = 5; }, 302,
          "[json.exception.type_error.302] type must be string, but is number" },
        { "MidiOutputNull", [](json& j) { j["setup"]["midiOutput"] = nullptr; }, 302,
          "[json.exception.type_error.302] type must be string, but is null" },
        { "BooleanFromNumber", [](json& j) { j["main"]["session"]["enableScenes"] = 1; }, 302,
          "[json.exception.type_error.302] type must be boolean, but is number" },
        { "CountFromBoolean", [](json& j) { j["main"]["performer"]["currentScene"] = true; }, 302,
          "[json.exception.type_error.302] type must be number, but is boolean" },
        { "CountFromString", [](json& j) { j["setup"]["controlFrequency"] = "200"; }, 302,
          "[json.exception.type_error.302] type must be number, but is string" },
        { "FloatFromArray", [](json& j) { j["main"]["session"]["transform"]["moveX"] = json::array(); }, 302,
          "[json.exception.type_error.302] type must be number, but is array" },
        { "LayersNotArray", [](json& j) { j["main"]["session"]["group"]["layers"] = json::object(); }, 302,
          "[json.exception.type_error.302] type must be array, but is object" },
        { "MainNotObject", [](json& j) { j["main"] = 3; }, 304,
          "[json.exception.type_error.304] cannot use at() with number" },
        // Numbers that do not fit what they are read into.
        { "FloatBecomesInfinite", [](json& j) { j["main"]["session"]["transform"]["moveX"] = 1e39; }, 406,
          "[json.exception.out_of_range.406] number overflow: 1e+39" },
        { "CountTooLarge", [](json& j) { j["main"]["session"]["mainViewLayout"] = 1e30; }, 406,
          "[json.exception.out_of_range.406] number overflow: 1e+30" },
        // Recordings and everything inside layers and scenes fail without detail.
        { "RecordingNotArray", [](json& j) { j["main"]["session"]["transform"]["automation_Rotate"] = json::object(); },
          0, plain },
        { "RecordingHoldsString",
          [](json& j) {
              j["main"]["session"]["transform"]["automation_Scale"] = { 0.5, "x" };
          },
          0, plain },
        { "RecordingHoldsBoolean", [](json& j) { j["main"]["session"]["transform"]["automation_Scale"] = { true }; }, 0,
          plain },
        { "RecordingHoldsInfinity", [](json& j) { j["main"]["session"]["transform"]["automation_FlipX"] = { 1e39 }; },
          0, plain },
        { "LayerHueString", [](json& j) { firstLayer(j)["hue"] = "red"; }, 0, plain },
        { "LayerWithoutX", [](json& j) { firstLayer(j).erase("x"); }, 0, plain },
        { "ChannelString", [](json& j) { firstLayer(j)["y"]["channel"] = "1"; }, 0, plain },
        { "ChannelBeyondInt32", [](json& j) { firstLayer(j)["y"]["channel"] = 1e12; }, 0, plain },
        { "SceneMixNull", [](json& j) { firstScene(j)["automationData"]["settings"]["mix"] = nullptr; }, 0, plain },
        { "HoldModeBoolean", [](json& j) { firstScene(j)["holdMode"] = true; }, 0, plain },
        { "TimingSettingsMissing", [](json& j) { firstScene(j)["automationData"].erase("timingSettings"); }, 0, plain },
        { "SceneAutomationXInfinite",
          [](json& j) {
              firstScene(j)["automationData"]["automation_X"] = { 0.1, -1e39 };
          },
          0, plain },
        // Lists the engine cannot play.
        { "NoLayers", [](json& j) { j["main"]["session"]["group"]["layers"] = json::array(); }, 0, plain },
        { "LayerWithoutScenes", [](json& j) { firstLayer(j)["scenes"] = json::array(); }, 0, plain },
        { "DifferentSceneCounts",
          [](json& j) {
              auto& layers = j["main"]["session"]["group"]["layers"];
              // A deep copy: the second layer gets its two scenes without touching layers[0],
              // which keeps one, and 2 against 1 is refused.
              json second = layers[0];
              second["scenes"].push_back(second["scenes"][0]);
              layers.push_back(second);
          },
          0, plain },
        { "LayerWithoutScenesKeyBesideTwoScenes",
          [](json& j) {
              auto& layers = j["main"]["session"]["group"]["layers"];
              json bare = layers[0];
              bare.erase("scenes"); // keeps its one default scene
              // Layer 0 now has two scenes while the bare one falls back to its single default
              // scene, so the counts differ although no scene list in the text is empty or
              // malformed.
              layers[0]["scenes"].push_back(layers[0]["scenes"][0]);
              layers.push_back(bare);
          },
          0, plain },
    };
}

class ProjectReader : public ::testing::TestWithParam<ReaderCase>
{
};
} // namespace

TEST_P(ProjectReader, RefusesWithTheLibrarysErrorAndChangesNothing)
{
    const auto& c = GetParam();
    json broken = defaultJson();
    c.edit(broken);

    DataModel m;
    // The model starts from the rich project, not the defaults. The unedited keys of the broken
    // text hold default values, so a value stored before the failure would change the text taken
    // below.
    test::makeRichProject(m);
    const auto before = projectToText(m);
    // Comparing shared pointers compares identity, so this also notices a layer list that was
    // rebuilt with equal content.
    const auto layersBefore = m.main.session.group.layers.copy();
    int actions = 0;
    Vantaform::SubscribeWithoutUpdateToActionFunction f1(m.main.session.sessionID.action, [&] { ++actions; });
    Vantaform::SubscribeWithoutUpdateToActionFunction f2(m.main.session.enableScenes.action, [&] { ++actions; });

    try
    {
        // ADD_FAILURE only records the failure and throws nothing, so neither catch below takes it
        // for a refusal.
        readProjectText(broken.dump(4), m);
        ADD_FAILURE() << "no failure";
    }
    catch (const json::exception& e)
    {
        // The id check also tells the two kinds apart: a library exception in a case that expects
        // the plain one is compared with id 0 and fails, and the other branch fails for a case
        // with a real id.
        EXPECT_EQ(e.id, c.id);
        EXPECT_EQ(std::string(e.what()), c.what);
    }
    catch (const Vantaform::PlainException& e)
    {
        EXPECT_EQ(c.id, 0);
        EXPECT_EQ(std::string(e.what()), c.what);
    }

    EXPECT_EQ(projectToText(m), before);
    EXPECT_EQ(m.main.session.group.layers.copy(), layersBefore);
    EXPECT_EQ(actions, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProjectReader, ::testing::ValuesIn(readerCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ProjectJson, TextThatIsNoJsonRaisesTheParseError)
{
    DataModel m;
    test::makeRichProject(m);
    const auto before = projectToText(m);
    for (const char* text : { "", "{", "\xEF\xBB\xBF" })
    {
        EXPECT_THROW(readProjectText(text, m), json::parse_error) << text;
        EXPECT_EQ(projectToText(m), before);
    }
    // A leading byte-order mark is skipped.
    readProjectText("\xEF\xBB\xBF" + projectToText(DataModel {}), m);
    EXPECT_EQ(m.main.session.sessionID.get(), "default");
}

// The element readers themselves keep what they read before a failure (copies of layers and
// scenes use them); only the whole-project read is all or nothing.
TEST(ProjectJson, ElementReaderKeepsWhatWasReadBeforeTheFailure)
{
    DataModel rich;
    test::makeRichProject(rich);
    json j = *rich.main.session.group.layers.copy()[1];
    j["hue"] = 200.0;
    // The fault sits in the third scene, so two good scenes come before it in the list.
    j["scenes"][2]["transitionTime"] = "slow";

    Layer layer;
    const auto scenesBefore = layer.scenes.copy();
    try
    {
        from_json(j, layer);
        ADD_FAILURE() << "no failure";
    }
    catch (const Vantaform::PlainException& e)
    {
        EXPECT_STREQ(e.what(), "std::exception");
    }
    EXPECT_EQ(layer.hue.get(), 200.0f);
    EXPECT_EQ(layer.y.cc.load(), 31);
    // The scene list is replaced as a whole or not at all: after the failure the layer still holds
    // the very same scene objects, while hue and y already have the values from the JSON.
    EXPECT_EQ(layer.scenes.copy(), scenesBefore);
}

namespace
{
struct ControlCase
{
    json value;
    // The mark for a refusal cannot be mistaken for a result, because eight bits give only 0 to
    // 255.
    int expected; // -1: fails
};
} // namespace

TEST(ProjectJson, ControlNumbersKeepTheirLowEightBits)
{
    // The number is cut towards zero to a 32-bit integer and then reduced to its low byte. 300 is
    // 256 + 44 and gives 44; -1.5 becomes -1 and gives 255; 2147483647.9 becomes 2147483647 and
    // gives 255. 2147483648.0 no longer fits and is refused. Here true counts as 1, while the
    // project's currentScene refuses a boolean.
    const ControlCase cases[] = {
        { 300, 44 }, { 21.9, 21 },          { true, 1 },          { -1, 255 }, { -1.5, 255 },
        { 256, 0 },  { 2147483647.9, 255 }, { 2147483648.0, -1 }, { "1", -1 }, { nullptr, -1 },
    };
    for (const auto& c : cases)
    {
        SingleControl control(21);
        json j = control;
        j["channel"] = c.value;
        int performed = 0;
        Vantaform::SubscribeWithoutUpdateToActionFunction f(control.action, [&] { ++performed; });
        if (c.expected < 0)
        {
            EXPECT_THROW(from_json(j, control), json::exception) << c.value;
            // 1 is the channel the control started with, so the failed read has stored nothing
            // there, and no subscriber is told.
            EXPECT_EQ(control.channel.load(), 1) << c.value;
            EXPECT_EQ(performed, 0);
        }
        else
        {
            from_json(j, control);
            // For true the result equals the starting channel, so in that row the count below is
            // what shows that the read took place.
            EXPECT_EQ(control.channel.load(), c.expected) << c.value;
            EXPECT_EQ(performed, 1);
        }
    }
}

TEST(ProjectJson, SceneCountsAndOptionalBlocks)
{
    Scene scene;
    scene.automationData.automation_start.set({ 0.25f });
    scene.automationData.enableMotionEnd.set(true);
    // A new scene has mix and quantize at 1, so reading their blocks would put 1 back in place of
    // the 0.5 here and the 0.125 below.
    scene.automationData.timingSettings.mix.set(0.5f);
    scene.automationData.useSceneAutomationSettings.set(false);
    scene.quantize.set(0.125f);
    scene.timeBaseTempo.set(true);
    const json full = Scene {};

    // Without the gating keys their blocks stay as they were; unknown keys are ignored.
    json j = full;
    // Only the gating key is removed; the rest of its block is still in the JSON with default
    // values. The reader must therefore skip the block because this key is missing, not because
    // the single values are.
    j["automationData"].erase("enableMotionStart");
    j.erase("enableActionQuantize");
    j.erase("initialTempo");
    j["unknown"] = { 1, 2 };
    j["holdMode"] = 2.7;
    from_json(j, scene);
    EXPECT_EQ(scene.holdMode.get(), 2u);
    EXPECT_EQ(scene.automationData.automation_start.copy(), std::vector<float> { 0.25f });
    EXPECT_TRUE(scene.automationData.enableMotionEnd.get());
    EXPECT_EQ(scene.automationData.timingSettings.mix.get(), 0.5f);
    EXPECT_FALSE(scene.automationData.useSceneAutomationSettings.get());
    EXPECT_EQ(scene.quantize.get(), 0.125f);
    EXPECT_TRUE(scene.timeBaseTempo.get());
    EXPECT_EQ(json(scene).count("unknown"), 0u);

    // Read directly (as a copied scene is), a wrong kind is the library's type error.
    j["holdMode"] = true;
    // In a whole project the same mistake gives the plain exception, as the HoldModeBoolean case
    // shows. Here the library's own error comes through with its text.
    try
    {
        from_json(j, scene);
        ADD_FAILURE() << "no failure";
    }
    catch (const json::type_error& e)
    {
        EXPECT_STREQ(e.what(), "[json.exception.type_error.302] type must be number, but is boolean");
    }
}

TEST(ProjectJson, LayerObjectsBuildTheirOwnScenes)
{
    DataModel rich;
    test::makeRichProject(rich);
    const json copied = *rich.main.session.group.layers.copy()[1];

    // A copied layer reads into a new layer with new scenes of the same content.
    auto layer = std::make_shared<Layer>();
    from_json(copied, *layer);
    EXPECT_EQ(json(*layer), copied);
    // Equal content but another object: if two layers shared a scene, an edit in one would show in
    // the other.
    EXPECT_NE(layer->scenes.copy()[0], rich.main.session.group.layers.copy()[1]->scenes.copy()[0]);

    // A layer without `scenes` keeps the ones it has; an empty list is refused.
    json bare = copied;
    bare.erase("scenes");
    const auto scenesBefore = layer->scenes.copy();
    from_json(bare, *layer);
    EXPECT_EQ(layer->scenes.copy(), scenesBefore);
    bare["scenes"] = json::array();
    EXPECT_THROW(from_json(bare, *layer), Vantaform::PlainException);
    // The refusal comes before the list is replaced, so the layer keeps the scenes it had.
    EXPECT_EQ(layer->scenes.copy(), scenesBefore);
}

TEST(ProjectJson, ResetRestoresStoredValuesButNotRunTimeOnes)
{
    DataModel m;
    test::makeRichProject(m);
    m.main.session.tempo.set(80.0f);
    m.main.recording.set(true);
    resetProjectToDefaults(m);
    // Comparing texts covers the stored values at once and leaves out the run-time ones, which are
    // not written and are checked one by one below.
    EXPECT_EQ(projectToText(m), projectToText(DataModel {}));
    EXPECT_EQ(m.main.session.tempo.get(), 80.0f);
    EXPECT_TRUE(m.main.recording.get());
}
