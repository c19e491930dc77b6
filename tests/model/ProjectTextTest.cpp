// The project text written and read without a document: the same bytes as the JSON library's
// dump of the to_json value, and the same outcome as the tree reader it replaced, for valid,
// broken and hostile texts.

#include "tests/model/ProjectFixtures.h"
#include "tests/model/ReaderOracle.h"
#include "tests/model/TreeProjectReader.h"

#include "tests/support/AllocationCounter.h"

#include "app/model/DataModel.h"
#include "app/model/DataModelJSON.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace orvalund;

namespace
{
using test::defaultJson;
using test::firstLayer;
using test::firstScene;

// Values at the edges of what the writer prints: floats the library prints with an exponent,
// as "null" or as -0.0, the largest counts, strings it must escape or repair.
void makeOddProject(DataModel& m)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    m.localGroup.set(std::numeric_limits<std::uint64_t>::max());
    // The bytes FF and FE do not occur in UTF-8 at all, and the C3 at the end opens a two-byte
    // character whose second byte is missing. The writer thus meets damage both inside the string
    // and at its very end.
    m.midiOutput.set("bad \xff\xfe utf-8 \xc3");
    m.controlFrequency.set(0);
    auto& s = m.main.session;
    s.sessionID.set(std::string("quote \" backslash \\ slash / controls \x01\x1f\n\t\b\f\r nul ", 43) + '\0' +
                    " \xe6\x97\xa5 \xf0\x9f\x8e\xb9");
    // JSON has no way to write NaN or infinity, and the null that stands in for them is not a
    // number. The tests here therefore only write the odd project and do not read it back.
    s.overrideTransportTransitionTime.set(std::numeric_limits<float>::quiet_NaN());
    auto& t = s.transform;
    t.moveX.set(inf);
    t.moveY.set(-inf);
    t.rotate.set(-0.0f);
    // The smallest and the largest finite positive float, about 1.4e-45 and 3.4e38, stand close
    // together here to cover both ends of the exponent.
    t.scale.set(std::numeric_limits<float>::denorm_min());
    t.flipX.set(std::numeric_limits<float>::max());
    t.flipY.set(1e16f);
    // The sizes run from tiny to huge so that both plain digits and exponents are printed, and
    // zero appears with both signs because its sign must be kept in the text.
    t.automation_Scale.set({ 1e-7f, 1e-5f, 1e-4f, 123456789.0f, 1e15f, 1e21f, -2.5f, 0.0f, -0.0f, inf,
                             std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::min() });
    // The list holds shared pointers, so changing the layer through a copy of the list changes the
    // project's own layer. The default project must have at least one layer with one scene for the
    // [0] here and below.
    const auto layer = s.group.layers.copy()[0];
    layer->x.channel = 255;
    layer->hue.set(359.99997f);
    const auto scene = layer->scenes.copy()[0];
    scene->holdMode.set(std::numeric_limits<std::uint64_t>::max() - 1);
    // None of these is exact as a float. 0.1f widened to a double is 0.10000000149011612, so a
    // writer that printed the shortest digits of the float and one that printed those of the
    // double would differ here.
    scene->automationData.automation_end.set({ 0.1f, 0.2f, 0.3f });
}

// Lists a reader refuses but a writer must still write: no layers at all.
void makeProjectWithoutLayers(DataModel& m)
{
    std::vector<std::shared_ptr<Layer>> none;
    m.main.session.group.layers.swapIn(none);
}

// Null entries are left out; a layer may hold no scene.
void makeProjectWithGaps(DataModel& m)
{
    auto empty = std::make_shared<Layer>();
    std::vector<std::shared_ptr<Scene>> noScenes;
    empty->scenes.swapIn(noScenes);
    auto gappy = std::make_shared<Layer>();
    // A null stands on each side of the one real scene, and the layer list has nulls at both ends
    // too. With those left out, the text holds two layers: the first without scenes, the second
    // with one.
    std::vector<std::shared_ptr<Scene>> scenes { nullptr, std::make_shared<Scene>(), nullptr };
    gappy->scenes.swapIn(scenes);
    std::vector<std::shared_ptr<Layer>> layers { nullptr, empty, gappy, nullptr };
    m.main.session.group.layers.swapIn(layers);
}

// Four layers of six scenes with random values everywhere and recordings of random length;
// one of them full.
void makeBigProject(DataModel& m)
{
    // The fixed seed gives the same numbers on every run, so a failure can be repeated with the
    // same standard library. The generator's sequence is set by the C++ standard, but how the
    // distributions turn it into floats is not, so the project may differ between platforms.
    std::mt19937 random(20240611);
    const auto anyFloat = [&] { return std::uniform_real_distribution<float>(-2.0f, 400.0f)(random); };
    const auto anyBool = [&] { return random() % 2 == 0; };
    const auto recording = [&](std::size_t maxLength) {
        // The length is drawn from 0 up to and including maxLength, so a recording may also be
        // empty.
        std::vector<float> v(random() % (maxLength + 1));
        for (auto& f : v)
            f = std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
        return v;
    };
    const auto settings = [&](Vantaform::AutomationChannelSettings& c) {
        c.play.set(anyBool());
        c.start.set(anyFloat());
        c.end.set(anyFloat());
        c.speed.set(anyFloat());
        c.reverse.set(anyBool());
        c.ping.set(anyBool());
        c.trigger.set(anyBool());
        c.mix.set(anyFloat());
        c.loop.set(anyBool());
    };

    // This supplies what is not set below, such as the setup values and most of the transform. The
    // layer list and automation_MoveY are then replaced as a whole.
    test::makeRichProject(m);
    std::vector<std::shared_ptr<Layer>> layers;
    for (int l = 0; l < 4; ++l)
    {
        auto layer = std::make_shared<Layer>();
        layer->outputX.set(anyFloat());
        layer->hue.set(anyFloat());
        layer->override_hue.set(anyBool());
        for (auto* control : { &layer->x, &layer->y, &layer->hit })
        {
            // The cast keeps the low eight bits of the random number, so any value from 0 to 255
            // can come up, not only those up to 127.
            control->channel = static_cast<std::uint8_t>(random());
            control->cc = static_cast<std::uint8_t>(random());
            control->override_min.set(anyBool());
        }
        layer->commonChannel.set(anyBool());
        std::vector<std::shared_ptr<Scene>> scenes;
        for (int c = 0; c < 6; ++c)
        {
            auto scene = std::make_shared<Scene>();
            scene->retrigger.set(anyBool());
            scene->transitionTime.set(anyFloat());
            scene->holdMode.set(random() % 4);
            scene->sceneEnableSelection.set(random());
            scene->quantize.set(anyFloat());
            scene->initialTempo.set(anyFloat());
            auto& d = scene->automationData;
            settings(d.settings);
            settings(d.timingSettings);
            // Only in layer 2, scene 3 may the X and Y recordings reach automationCapacity; in the
            // other scenes they stop at 3000 values. Each length is still drawn by recording.
            const std::size_t length = l == 2 && c == 3 ? Vantaform::automationCapacity : 3000;
            d.automation_X.set(recording(length));
            d.automation_Y.set(recording(length));
            d.automation_start.set(recording(50));
            d.automation_end.set(recording(50));
            d.automation_speed.set(recording(50));
            d.enableMotionSpeed.set(anyBool());
            d.recordMotionStart.set(anyBool());
            scenes.push_back(std::move(scene));
        }
        layer->scenes.swapIn(scenes);
        layers.push_back(std::move(layer));
    }
    m.main.session.group.layers.swapIn(layers);
    m.main.session.transform.automation_MoveY.set(recording(5000));
}

// One project for the writer test: make changes a model that starts as the default project, and
// name says in a failure message which one it was.
struct ProjectCase
{
    const char* name;
    std::function<void(DataModel&)> make;
};

const ProjectCase projectCases[] = {
    { "Default", [](DataModel&) {} },    { "Rich", test::makeRichProject },
    { "Odd", makeOddProject },           { "WithoutLayers", makeProjectWithoutLayers },
    { "WithGaps", makeProjectWithGaps }, { "Big", makeBigProject },
};

std::string richText()
{
    DataModel m;
    test::makeRichProject(m);
    return projectToText(m);
}

// A project text with a raw piece of text in place of one value, for what a document cannot
// hold (keys that appear twice, escapes, numbers as written).
std::string withRaw(json j, const std::function<json&(json&)>& at, const std::string& raw)
{
    // A marker string takes the place of the value, and its dumped form, seven characters with the
    // quotes, is then swapped for the raw text. j is a copy, so the caller's document stays as it
    // was. The function passed as at must return a reference into the document it is given, or the
    // marker would not be found and replace would throw.
    at(j) = "@RAW@";
    auto text = j.dump();
    return text.replace(text.find("\"@RAW@\""), 7, raw);
}

json& sessionId(json& j)
{
    return j["main"]["session"]["sessionID"];
}

json& currentScene(json& j)
{
    // In the document this value sits under "performer", while the model holds currentScene
    // directly in main.
    return j["main"]["performer"]["currentScene"];
}

json& moveX(json& j)
{
    return j["main"]["session"]["transform"]["moveX"];
}

// The inner text stands inside all the brackets: nested(2, "1") gives [[1]], and nested(3) gives
// [[[]]]. A depth of 0 gives just the inner text.
std::string nested(std::size_t depth, const std::string& inner = "")
{
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

struct TextCase
{
    std::string name;
    std::string text;
};

std::vector<TextCase> textCases()
{
    // The compact dump has no spaces or line ends between tokens, so the cases below can find and
    // replace exact pieces such as "\"main\":" or "}}".
    json d = defaultJson();
    const std::string compact = d.dump();
    const std::string rich = richText();

    // Keys that appear twice: the last one counts, whole, as in the library's document.
    json scene = firstScene(d);
    // This copy lacks one key and has a number where an object belongs, so it cannot be read by
    // itself. When it comes last, a reader that merged both objects would fill the gaps from the
    // complete one and accept a scene that must be refused. When it comes first, nothing of it may
    // count.
    json bareData = scene["automationData"];
    bareData.erase("enableMotionStart");
    bareData["timingSettings"] = 5;
    const std::string sceneText = scene.dump();
    // The scene's closing brace is cut off, the second "automationData" is added after a comma,
    // and the brace is put back. A json value could not hold both, since its objects keep each key
    // once.
    const std::string sceneWithBareDataLast = sceneText.substr(0, sceneText.size() - 1) +
                                              ",\"automationData\":" + bareData.dump() + "}";
    const std::string sceneWithBareDataFirst = "{\"automationData\":" + bareData.dump() + "," + sceneText.substr(1);

    // The unknown value contains keys that the reader knows, with values of the wrong kind and
    // fifty levels of nesting. A reader that matched names without regard to where they stand
    // would pick these up.
    json junk = { { "scenes", json::array({ 1, 2 }) },
                  { "layers", json::object() },
                  { "main", nullptr },
                  { "deep", json::parse(nested(50, "{\"a\":[1,2,{}]}")) } };
    // The same junk goes into objects at six places, from the root down to the settings of a
    // scene, because each kind of object has its own set of known keys and must skip the rest.
    json withJunk = d;
    withJunk["junk"] = junk;
    withJunk["main"]["junk"] = junk;
    withJunk["main"]["session"]["transform"]["junk"] = junk;
    firstLayer(withJunk)["junk"] = junk;
    firstLayer(withJunk)["x"]["junk"] = junk;
    firstScene(withJunk)["automationData"]["settings"]["junk"] = junk;

    // Only the first match is replaced, so replaced(compact, ",", " ") removes a single comma. The
    // piece must occur: otherwise find returns npos and replace throws std::out_of_range.
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        return text.replace(text.find(from), from.size(), to);
    };

    // The names tell what is special about a text, not whether it is accepted; the test takes that
    // from the tree reader. Texts with a NUL inside are built with an explicit length, since a
    // plain literal would end at the NUL: "\0 garbage" counts 9, the NUL and eight characters
    // after it. A new case of that kind needs its length counted in the same way.
    std::vector<TextCase> cases = {
        { "Default", compact },
        { "DefaultIndented", projectToText(DataModel {}) },
        { "Rich", rich },
        { "ByteOrderMark", "\xEF\xBB\xBF" + rich },
        { "HalfAByteOrderMark", "\xEF\xBB" + compact },
        { "ByteOrderMarkAlone", "\xEF\xBB\xBF" },
        { "ByteOrderMarkAfterSpace", " \xEF\xBB\xBF" + compact },
        { "NulEndsTheInput", compact + std::string("\0 garbage", 9) },
        { "NulInsideTheObject", replaced(compact, ",", std::string(",\0", 2)) },
        { "NulInsideAString", replaced(compact, "default", std::string("def\0ault", 8)) },
        { "TrailingGarbage", compact + " x" },
        { "TrailingComma", replaced(compact, "}}", "},}") },
        { "TwoDocuments", compact + compact },
        { "Empty", "" },
        { "Spaces", " \n\t\r " },
        { "RootNumber", "5" },
        { "RootArray", "[1, {\"main\": 2}]" },
        { "RootString", "\"main\"" },
        { "RootNull", "null" },
        { "RootNested", nested(100000) },
        { "UnknownKeysEverywhere", withJunk.dump(4) },
        { "DeepUnknownValue", replaced(compact, "{", "{\"junk\":" + nested(100000, "1") + ",") },
        { "UnclosedDeepUnknownValue", replaced(compact, "{", "{\"junk\":" + std::string(100000, '[')) },
        { "MainTwiceLastValid", "{\"main\":5," + compact.substr(1) },
        { "MainTwiceLastNumber", compact.substr(0, compact.size() - 1) + ",\"main\":5}" },
        { "AutomationDataTwiceBareLast", withRaw(d, firstScene, sceneWithBareDataLast) },
        { "AutomationDataTwiceBareFirst", withRaw(d, firstScene, sceneWithBareDataFirst) },
        { "LayersTwiceEmptyFirst", withRaw(
                                       d, [](json& j) -> json& { return j["main"]["session"]["group"]; },
                                       "{\"layers\":[]," + d["main"]["session"]["group"].dump().substr(1)) },
        { "LayersTwiceEmptyLast",
          withRaw(
              d, [](json& j) -> json& { return j["main"]["session"]["group"]; },
              "{\"layers\":" + d["main"]["session"]["group"]["layers"].dump() + ",\"layers\":[]}") },
        { "EscapedKeys",
          replaced(replaced(compact, "\"main\"", "\"\\u006dain\""), "\"sessionID\"", "\"session\\u0049\\u0044\"") },
        { "StringEscapes",
          withRaw(d, sessionId, "\"a\\u0000b \\ud83c\\udfb9 \\\" \\\\ \\/ \\b\\f\\n\\r\\t \xc3\xa9 \\u00e9\\u65e5\"") },
        { "UnknownEscape", withRaw(d, sessionId, "\"a\\x\"") },
        { "LoneHighSurrogate", withRaw(d, sessionId, "\"\\ud800 \"") },
        { "HighSurrogateBeforeNoLow", withRaw(d, sessionId, "\"\\ud800\\u0041\"") },
        { "LoneLowSurrogate", withRaw(d, sessionId, "\"\\udc00\"") },
        { "ShortUnicodeEscape", withRaw(d, sessionId, "\"\\u12\"") },
        { "InvalidUtf8", withRaw(d, sessionId, "\"\xff\"") },
        { "OverlongUtf8", withRaw(d, sessionId, "\"\xc0\x80\"") },
        { "SurrogateInUtf8", withRaw(d, sessionId, "\"\xed\xa0\x80\"") },
        { "BeyondUnicode", withRaw(d, sessionId, "\"\xf4\x90\x80\x80\"") },
        { "FourByteUtf8", withRaw(d, sessionId, "\"\xf0\x9f\x8e\xb9 \xf4\x8f\xbf\xbf\"") },
        { "TruncatedUtf8", withRaw(d, sessionId, "\"\xe6\x97\"") },
        { "ControlCharacter", withRaw(d, sessionId, "\"a\x01\"") },
        { "DeleteCharacter", withRaw(d, sessionId, "\"a\x7f\"") },
        { "UnterminatedString", compact.substr(0, compact.find("default") + 3) },
        { "LargestCount", withRaw(d, currentScene, "18446744073709551615") },
        { "CountBeyond64Bits", withRaw(d, currentScene, "18446744073709551616") },
        { "CountFarBeyond", withRaw(d, currentScene, "1" + std::string(400, '0')) },
        { "NegativeCount", withRaw(d, currentScene, "-1") },
        { "SmallestInteger", withRaw(d, currentScene, "-9223372036854775808") },
        { "BelowSmallestInteger", withRaw(d, currentScene, "-9223372036854775809") },
        { "FarBelowSmallestInteger", withRaw(d, currentScene, "-1e19") },
        { "NegativeZero", withRaw(d, currentScene, "-0") },
        { "CountWithExponent", withRaw(d, currentScene, "1E2") },
        { "CountWithFraction", withRaw(d, currentScene, "2.999") },
        { "FloatOverflowsDouble", withRaw(d, moveX, "1e400") },
        { "NegativeFloatOverflowsDouble", withRaw(d, moveX, "-1e400") },
        { "FloatUnderflowsDouble", withRaw(d, moveX, "1e-400") },
        { "FloatSubnormalDouble", withRaw(d, moveX, "4.9e-324") },
        { "FloatBeyondFloat", withRaw(d, moveX, "3.4028236e38") },
        { "LargestFloat", withRaw(d, moveX, "3.4028234e38") },
        { "FloatLongMantissa", withRaw(d, moveX, "0." + std::string(800, '3') + "e-2") },
        { "FloatPlusExponent", withRaw(d, moveX, "1.5e+2") },
        { "FloatMinusZero", withRaw(d, moveX, "-0.0") },
        { "FloatInteger", withRaw(d, moveX, "-7") },
        { "FloatBoolean", withRaw(d, moveX, "true") },
        { "LeadingZero", withRaw(d, moveX, "01") },
        { "BareFraction", withRaw(d, moveX, ".5") },
        { "PointWithoutDigits", withRaw(d, moveX, "1.") },
        { "ExponentWithoutDigits", withRaw(d, moveX, "1e+") },
        { "PlusSign", withRaw(d, moveX, "+1") },
        { "MinusAlone", withRaw(d, moveX, "-") },
        { "Hexadecimal", withRaw(d, moveX, "0x10") },
        { "Infinity", withRaw(d, moveX, "Infinity") },
        { "NotANumber", withRaw(d, moveX, "NaN") },
        { "ShortLiteral", withRaw(d, moveX, "tru") },
        { "LiteralWithTail", withRaw(d, moveX, "truex") },
        { "RecordingOfIntegers",
          withRaw(
              d, [](json& j) -> json& { return j["main"]["session"]["transform"]["automation_MoveX"]; },
              "[1, -2, 18446744073709551615, -9223372036854775809, 1e-400, -0]") },
        { "RecordingBeyondFloat",
          withRaw(
              d, [](json& j) -> json& { return firstScene(j)["automationData"]["automation_Y"]; },
              "[0.5, 1e39, 0.5]") },
        { "RecordingWithNull",
          withRaw(
              d, [](json& j) -> json& { return j["main"]["session"]["transform"]["automation_Scale"]; },
              "[0.5, null]") },
        { "RecordingWithNestedArray",
          withRaw(
              d, [](json& j) -> json& { return firstScene(j)["automationData"]["automation_X"]; },
              "[0.5, " + nested(100000, "1") + "]") },
        { "RecordingAsObject",
          withRaw(
              d, [](json& j) -> json& { return j["main"]["session"]["transform"]["automation_FlipY"]; },
              "{\"automation_FlipY\": [1]}") },
        { "LayerThatIsANumber", withRaw(
                                    d, [](json& j) -> json& { return j["main"]["session"]["group"]["layers"]; },
                                    "[" + firstLayer(d).dump() + ", 7]") },
        { "LayerThatIsAnArray", withRaw(
                                    d, [](json& j) -> json& { return j["main"]["session"]["group"]["layers"]; },
                                    "[" + nested(1000) + "," + firstLayer(d).dump() + "]") },
        { "ScenesThatAreAnObject",
          withRaw(
              d, [](json& j) -> json& { return firstLayer(j)["scenes"]; }, "{\"0\":" + scene.dump() + "}") },
        { "SceneThatIsNull",
          withRaw(
              d, [](json& j) -> json& { return firstLayer(j)["scenes"]; }, "[" + scene.dump() + ",null]") },
        { "GroupThatIsAString", withRaw(
                                    d, [](json& j) -> json& { return j["main"]["session"]["group"]; }, "\"g\"") },
        { "TransformThatIsNull", withRaw(
                                     d, [](json& j) -> json& { return j["main"]["session"]["transform"]; }, "null") },
        { "PerformerThatIsAnArray", withRaw(
                                        d, [](json& j) -> json& { return j["main"]["performer"]; }, "[]") },
        { "SessionIdThatIsAnObject", withRaw(d, sessionId, "{\"sessionID\":\"x\"}") },
        { "MidiOutputEscaped", withRaw(
                                   d, [](json& j) -> json& { return j["setup"]["midiOutput"]; }, "\"\\u00f8 port\"") },
        { "KeyWithoutColon", replaced(compact, "\"main\":", "\"main\" ") },
        { "KeyThatIsANumber", replaced(compact, "{", "{1:2,") },
        { "MissingComma", replaced(compact, ",", " ") },
        { "WrongClosingBracket", replaced(compact, "]", "}") },
    };

    // Cut short in every kind of place: in a key, a string, a number, a literal, between tokens.
    for (std::size_t n = 0; n < compact.size(); n += 7)
        cases.push_back({ "Cut" + std::to_string(n), compact.substr(0, n) });
    // The rich text is far longer, so it is cut at 1, 2112, 4223 and so on instead of every 7
    // bytes, which keeps the number of cases down.
    for (std::size_t n = 1; n < rich.size(); n += 2111)
        cases.push_back({ "RichCut" + std::to_string(n), rich.substr(0, n) });
    return cases;
}

} // namespace

TEST(ProjectText, WriterWritesTheLibrarysTextByteForByte)
{
    for (const auto& c : projectCases)
    {
        SCOPED_TRACE(c.name);
        DataModel m;
        c.make(m);
        const auto expected = oracle::projectToText(m);
        const auto text = projectToText(m);
        // Comparing the sizes first, and then the texts inside EXPECT_TRUE, keeps a failure
        // readable. EXPECT_EQ on the strings would print both, and the big project's text is very
        // long.
        ASSERT_EQ(text.size(), expected.size());
        EXPECT_TRUE(text == expected);
    }
}

TEST(ProjectText, ControllerStyleWriteTakesTheGivenLists)
{
    DataModel m;
    test::makeRichProject(m);
    // The snapshot keeps the lists as they are now. projectToText(m, lists) below writes from
    // these lists, so a list that grows in between does not change which scenes are written.
    const auto lists = snapshotProjectLists(m);
    EXPECT_TRUE(lists.playable());

    // A scene added to one layer only after the snapshot is not in the text.
    m.main.session.group.layers.copy()[1]->scenes.value.push_back(std::make_shared<Scene>());
    // Layer 1 now has five scenes and the other two have four, so a new snapshot is not playable.
    // The one taken before still is what gets written.
    EXPECT_FALSE(snapshotProjectLists(m).playable());
    DataModel back;
    readProjectText(projectToText(m, lists), back);
    // The count comes from the model that was read back; in m the same layer has five scenes by
    // now.
    EXPECT_EQ(back.main.session.group.layers.copy()[1]->scenes.size(), 4u);

    // Projects that can be written need not be playable: neither this one, with its null entries
    // and a layer without scenes, nor the one without any layers.
    DataModel gaps;
    makeProjectWithGaps(gaps);
    EXPECT_FALSE(snapshotProjectLists(gaps).playable());
    DataModel none;
    makeProjectWithoutLayers(none);
    EXPECT_FALSE(snapshotProjectLists(none).playable());
}

TEST(ProjectText, ReaderAgreesWithTheTreeReader)
{
    for (const auto& c : textCases())
    {
        // The expected outcome is taken from the tree reader for each text and not written down
        // here. A case added to textCases therefore needs no expectation of its own, but it also
        // proves no more than that the two readers agree.
        const auto expected = test::outcomeOf(test::readWithTreeReader, c.text);
        const auto actual = test::outcomeOf(test::readWithTextReader, c.text);
        EXPECT_EQ(actual, expected) << c.name;
    }
}

// A failed read leaves a rich project as it was, and a read replaces all of it.
TEST(ProjectText, ReaderAgreesWithTheTreeReaderOverARichProject)
{
    const std::string rich = richText();
    // The half text and the one with an "x" behind it are broken JSON, the latter only after a
    // complete project has gone by. The last text is well-formed, but its first scene holds a
    // single key. So reading can fail early, at the very end or over the content, and the project
    // that was there before must outlast each of these.
    for (const std::string& text : { rich, projectToText(DataModel {}), rich.substr(0, rich.size() / 2), rich + "x",
                                     withRaw(defaultJson(), firstScene, "{\"retrigger\": false}") })
    {
        const auto expected = test::outcomeOf(test::readWithTreeReader, text, test::makeRichProject);
        EXPECT_EQ(test::outcomeOf(test::readWithTextReader, text, test::makeRichProject), expected);
    }
}

TEST(ProjectText, BigProjectReadsBackAsTheTreeReaderReadsIt)
{
    DataModel big;
    makeBigProject(big);
    const auto text = projectToText(big);
    const auto actual = test::outcomeOf(test::readWithTextReader, text);
    EXPECT_TRUE(actual.ok);
    // Writing the project that was read gives the same text again, so no number changed on its way
    // through text and back. The comparison stands inside EXPECT_TRUE so that a failure does not
    // print both texts.
    EXPECT_TRUE(actual.project == text);
    EXPECT_EQ(actual, test::outcomeOf(test::readWithTreeReader, text));
}

namespace
{
std::size_t allocationsOfRead(const std::string& text)
{
    // The model is built before the counter starts, so the allocations for the default project are
    // not counted, only those of the read. The text must be a valid project, as an exception would
    // leave before a count is returned.
    DataModel m;
    AllocationCounter counter;
    readProjectText(text, m);
    return counter.count();
}
} // namespace

// Values under keys that no reader looks up cost no memory however large or deep they are:
// the reader allocates the same for a short one as for a huge one.
TEST(ProjectText, ValuesUnderUnknownKeysAreNotKept)
{
    const std::string compact = defaultJson().dump();
    // The unknown key is put in front of the default project, whose own opening brace is dropped
    // with substr(1). The rest of the text is the same in each measurement, so a difference in the
    // count can only come from the value.
    const auto withUnknown = [&](const std::string& value) { return "{\"junk\":" + value + "," + compact.substr(1); };

    // The list grows to 200001 objects. They hold a nested array, a string and a key named "main",
    // so skipping goes through several kinds of value and not just through one long token.
    std::string objects = "[{\"a\":[0]}";
    for (int i = 0; i < 200000; ++i)
        objects += ",{\"a\":[0, \"text\", {\"main\": true}]}";
    objects += "]";

    // The baseline is the same kind of value with one small object. The counts are compared with
    // it and not with a fixed number, which would change with the standard library or with the
    // default project.
    const auto small = allocationsOfRead(withUnknown("[{\"a\":[0]}]"));
    EXPECT_EQ(allocationsOfRead(withUnknown(objects)), small);
    EXPECT_EQ(allocationsOfRead(withUnknown("\"" + std::string(8 << 20, 'x') + "\"")), small);
    // The escapes at the end of this string need decoding when a string is kept. The equal count
    // shows that a skipped string is not gathered in a buffer for that either.
    EXPECT_EQ(allocationsOfRead(withUnknown("\"" + std::string(1 << 20, 'x') + "\\n\\u00e9\"")), small);
    // Nesting costs one bit per level: a few growth steps of that stack.
    EXPECT_LT(allocationsOfRead(withUnknown(nested(1000000))), small + 32);
}

namespace
{
// A text that must be refused, with the number of the library's exception and its complete
// message, which is compared word for word.
struct RefusedCase
{
    std::string name;
    std::string text;
    int id;
    std::string what;
};

// Refused only far into the text, after a long stretch that the library's lexer keeps as what
// it last read.
std::vector<RefusedCase> refusedCases()
{
    const std::string compact = defaultJson().dump();
    // The bracket and 200000 times "true," make 1000001 characters. The space added in the case
    // below is the next one, so the "x" stands at column 1000003, as its message says.
    std::string trues = "[";
    for (int i = 0; i < 200000; ++i)
        trues += "true,";
    const std::string parseError = "[json.exception.parse_error.101] parse error at ";
    const std::string newlines = std::string(3, '\n');
    // Columns count bytes from 1 within the line: in the unclosed string, ten characters and a
    // million letters put the end at 1000011. An excerpt holds at most 40 characters as printed,
    // where a control character takes eight. Four line ends and the "x" make 33, and a fifth line
    // end would make 41, so it is left out. In the same way the three-byte character before 38
    // letters is dropped whole, not cut in the middle. An excerpt that fits, as in the short text,
    // has no dots in front.
    return {
        { "LineEndsThenNoJson", std::string(2'000'000, '\n') + "x", 101,
          parseError + "line 2000001, column 1: syntax error while parsing value - invalid literal; last read: '..." +
              "<U+000A><U+000A><U+000A><U+000A>x'" },
        { "UnclosedLongString", "{\"main\": \"" + std::string(1'000'000, 'a'), 101,
          parseError + "line 1, column 1000011: syntax error while parsing value - invalid string: missing closing " +
              "quote; last read: '..." + std::string(40, 'a') + "'" },
        { "LiteralsThenNoJson", trues + " x]", 101,
          parseError + "line 1, column 1000003: syntax error while parsing value - invalid literal; last read: '..." +
              "ue,true,true,true,true,true,true,true, x'" },
        { "ControlCharacterEndsALongKey",
          "{\"main\":{},\"" + std::string(300000, 'k') + "\xc3\xa9" + std::string(38, 'k') + "\t\":1}", 101,
          parseError + "line 1, column 300053: syntax error while parsing object key - invalid string: control " +
              "character U+0009 (HT) must be escaped to \\u0009 or \\t; last read: '..." + std::string(32, 'k') +
              "<U+0009>'; expected string literal" },
        { "UnicodeBeforeTheCut", "[\"" + std::string(100, 'a') + "\xe6\x97\xa5" + std::string(38, 'b'), 101,
          parseError + "line 1, column 144: syntax error while parsing value - invalid string: missing closing " +
              "quote; last read: '..." + std::string(38, 'b') + "'" },
        { "LongNumberOverflows", withRaw(defaultJson(), moveX, "9" + std::string(500000, '9')), 406,
          "[json.exception.out_of_range.406] number overflow parsing '..." + std::string(40, '9') + "'" },
        { "ShortTextKeepsAllItRead", compact.substr(0, 9) + newlines + "x", 101,
          parseError + "line 4, column 1: syntax error while parsing object key - invalid literal; last read: " +
              "'\"main\":{<U+000A><U+000A><U+000A>x'; expected string literal" },
        { "NumberThenLineEnd", "[1,\n2\n:", 101,
          parseError + "line 3, column 1: syntax error while parsing array - unexpected ':'; expected ']'" },
    };
}
} // namespace

// A refused text's error is the library's, with where it broke, but it quotes only the end of
// what was last read: it stays short however long the text.
TEST(ProjectText, RefusedTextGivesAShortErrorThatNamesThePlace)
{
    for (const auto& c : refusedCases())
    {
        SCOPED_TRACE(c.name);
        const auto actual = test::outcomeOf(test::readWithTextReader, c.text);
        EXPECT_FALSE(actual.ok);
        EXPECT_EQ(actual.id, c.id);
        EXPECT_EQ(actual.what, c.what);
        // The refused texts run up to two million characters, so this bound fails as soon as a
        // message quotes its whole input.
        EXPECT_LT(actual.what.size(), 300u);
        // The library's own words, with the same excerpt, and the project left as it was.
        EXPECT_EQ(actual, test::outcomeOf(test::readWithTreeReader, c.text));
    }
}

// A recording is kept in a block of exactly its size, however its numbers are written: the
// count taken ahead of reading it must match what is read.
TEST(ProjectText, RecordingIsKeptInABlockOfItsOwnSize)
{
    // One zero and 5000 more give 5001 numbers, far more than a guessed starting size would hold.
    // The table below keeps only a pointer to this text, so the string must stay alive and
    // unchanged until the loop is done.
    const std::string manyZeros = "[0" + [] {
        std::string s;
        for (int i = 0; i < 5000; ++i)
            s += ",0";
        return s;
    }() + "]";
    // The third text mixes spaces, line ends, both ways to write an exponent, a negative zero and
    // a number too small for a double. It still holds five numbers, and counting ahead must come
    // to the same five. The empty list checks that no numbers means no block at all.
    const std::pair<const char*, std::size_t> recordings[] = {
        { "[]", 0 },
        { "[0.25]", 1 },
        { "[ -1.5e-3 ,2E+2,\n\t-0,1e-400 , 3 ]", 5 },
        { manyZeros.c_str(), 5001 },
    };
    const auto automationX = [](json& j) -> json& { return firstScene(j)["automationData"]["automation_X"]; };
    for (const auto& [recording, size] : recordings)
    {
        SCOPED_TRACE(recording);
        DataModel m;
        readProjectText(withRaw(defaultJson(), automationX, recording), m);
        // Both copies of the lists are gone after this line, but the shared pointer keeps the
        // scene alive, so the reference to its samples stays valid.
        const auto scene = m.main.session.group.layers.copy()[0]->scenes.copy()[0];
        const auto& samples = scene->automationData.automation_X.value;
        EXPECT_EQ(samples.size(), size);
        // A vector that grew while numbers were added could end with room to spare, so an equal
        // capacity shows that the space was taken once and with the right count. If the count came
        // out too low, the vector would have to grow; if too high, the capacity would stay above
        // the size.
        EXPECT_EQ(samples.capacity(), size);
    }
}
