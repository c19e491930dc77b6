/*
 * Turns the project tree into JSON and holds the strict conversions and checks for reading it
 * back. Writing descends from DataModel through Session and Layer to Scene, each to_json starting
 * a fresh object and relying on overload lookup for its nested values. Reading goes the other way
 * through the from_json forwarders into the functions of the reading namespace, which report bad
 * input by throwing. Values are loaded one by one, so text written while another thread edits the
 * model can mix older and newer settings.
 */
#include "app/model/DataModelJSON.h"

#include "app/model/ProjectReaders.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace orvalund::reading
{

// Raises the same error id and wording as the library's own conversions, so callers can handle
// both alike. Passing &j lets the library name the offending element when its diagnostics are
// enabled.
void throwTypeError(const json& j, const char* expected)
{
    throw json::type_error::create(302, std::string("type must be ") + expected + ", but is " + j.type_name(), &j);
}

void throwOverflow(const json& j)
{
    throw json::out_of_range::create(406, "number overflow: " + j.dump(), &j);
}

// Integers keep their low eight bits instead of being refused or clamped: 300 becomes 44 and -1
// becomes 255. Booleans give 1 or 0, and strings, null, arrays and objects raise the type error.
std::uint8_t jsonToByte(const json& j)
{
    switch (j.type())
    {
        case json::value_t::number_unsigned:
            return static_cast<std::uint8_t>(j.get_ref<const json::number_unsigned_t&>() & 0xffu);
        case json::value_t::number_integer:
            return static_cast<std::uint8_t>(static_cast<std::uint64_t>(j.get_ref<const json::number_integer_t&>()) &
                                             0xffu);
        case json::value_t::boolean: return j.get_ref<const json::boolean_t&>() ? 1 : 0;
        case json::value_t::number_float:
        {
            const double d = std::trunc(j.get_ref<const json::number_float_t&>());
            // The range test must come before the cast, because converting a double that does not
            // fit in int32 is undefined. NaN needs isfinite, since both comparisons are false for
            // it.
            if (!std::isfinite(d) || d < -2147483648.0 || d > 2147483647.0)
                throwOverflow(j);
            // Going through int32 and uint32 makes negative fractions wrap like integers: -2.7
            // truncates to -2 and gives 254.
            return static_cast<std::uint8_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(d)) & 0xffu);
        }
        default: throwTypeError(j, "number");
    }
}

// The type is tested before the store, so a wrong type leaves the old text in place. A successful
// read performs the target's action, even when the text is unchanged.
void readString(const json& j, StringValue& target)
{
    if (!j.is_string())
        throwTypeError(j, "string");
    target.set(j.get_ref<const json::string_t&>());
}

void readRecording(const json& j, FloatVectorValue& v)
{
    Vantaform::from_json(j, v);
}

// A new scene with its defaults per element. Any failure inside an element is raised without
// detail.
std::vector<std::shared_ptr<Scene>> readSceneList(const json& j)
{
    if (!j.is_array())
        throwTypeError(j, "array");
    std::vector<std::shared_ptr<Scene>> list;
    try
    {
        list.reserve(j.size());
        for (const auto& element : j)
        {
            auto item = std::make_shared<Scene>();
            readScene(element, *item);
            list.push_back(std::move(item));
        }
    }
    catch (...)
    {
        // Replaces whatever was thrown, including the detailed type errors above, and the scenes
        // read so far are released with the local list. A value that is no array fails before the
        // try and keeps its type error.
        throw Vantaform::PlainException();
    }
    return list;
}

// Requires at least one layer, and the same nonzero scene count in each: counts 3, 3 and 2 throw.
// Main limits the current scene index by the first layer's count, so unequal layers would disagree
// about which scenes exist. The pointers must not be null, as they are dereferenced untested.
void checkPlayable(const std::vector<std::shared_ptr<Layer>>& layers)
{
    if (layers.empty())
        throw Vantaform::PlainException();
    const auto sceneCount = layers.front()->scenes.value.size();
    for (const auto& layer : layers)
    {
        // The new layers are not shared yet: their lists need no lock.
        const auto count = layer->scenes.value.size();
        if (count == 0 || count != sceneCount)
            throw Vantaform::PlainException();
    }
}

} // namespace orvalund::reading

namespace Vantaform
{

// Lives in the namespace of its argument type so that the library finds it by argument-dependent
// lookup when settings are assigned to a JSON value.
void to_json(json& j, const AutomationChannelSettings& s)
{
    j = json::object();
    j["play"] = s.play;
    j["start"] = s.start;
    j["end"] = s.end;
    j["speed"] = s.speed;
    j["reverse"] = s.reverse;
    j["ping"] = s.ping;
    j["trigger"] = s.trigger;
    j["mix"] = s.mix;
    j["loop"] = s.loop;
}

void from_json(const json& j, AutomationChannelSettings& s)
{
    orvalund::reading::readChannelSettings(j, s);
}

} // namespace Vantaform

namespace orvalund
{

using Vantaform::from_json;
using Vantaform::to_json;

// ---- writers ----

void to_json(json& j, const BaseSingleControl& c)
{
    j = json::object();
    j["channel"] = c.channel.load();
    j["cc"] = c.cc.load();
    j["min"] = c.min.load();
    j["max"] = c.max.load();
}

void to_json(json& j, const SingleControl& c)
{
    // Must come first: the base writer replaces j with a new object and would discard override
    // flags written before it.
    to_json(j, static_cast<const BaseSingleControl&>(c));
    j["override_channel"] = c.override_channel;
    j["override_cc"] = c.override_cc;
    j["override_min"] = c.override_min;
    j["override_max"] = c.override_max;
}

void to_json(json& j, const AutomationData& d)
{
    j = json::object();
    j["settings"] = d.settings;
    j["automation_X"] = d.automation_X;
    j["automation_Y"] = d.automation_Y;
    j["enableMotionStart"] = d.enableMotionStart;
    j["enableMotionEnd"] = d.enableMotionEnd;
    j["enableMotionSpeed"] = d.enableMotionSpeed;
    j["automation_start"] = d.automation_start;
    j["automation_end"] = d.automation_end;
    j["automation_speed"] = d.automation_speed;
    j["recordMotionStart"] = d.recordMotionStart;
    j["recordMotionEnd"] = d.recordMotionEnd;
    j["recordMotionSpeed"] = d.recordMotionSpeed;
    j["timingSettings"] = d.timingSettings;
    j["useSceneAutomationSettings"] = d.useSceneAutomationSettings;
}

// Fade state and progress, the toggle, the record and play flags and baseSpeed are left out, so a
// scene saved in the middle of a fade carries no trace of it.
void to_json(json& j, const Scene& s)
{
    j = json::object();
    j["retrigger"] = s.retrigger;
    j["transitionTime"] = s.transitionTime;
    j["override_transitionTime"] = s.override_transitionTime;
    j["automationData"] = s.automationData;
    j["holdMode"] = s.holdMode;
    j["sceneEnableSelection"] = s.sceneEnableSelection;
    j["enableActionQuantize"] = s.enableActionQuantize;
    j["quantize"] = s.quantize;
    j["initialTempo"] = s.initialTempo;
    j["timeBaseTempo"] = s.timeBaseTempo;
}

void to_json(json& j, const Layer& layer)
{
    j = json::object();
    j["outputX"] = layer.outputX;
    j["outputY"] = layer.outputY;
    j["outputHit"] = layer.outputHit;
    j["hue"] = layer.hue;
    j["override_hue"] = layer.override_hue;
    j["x"] = layer.x;
    j["y"] = layer.y;
    j["hit"] = layer.hit;
    j["commonChannel"] = layer.commonChannel;
    j["override_commonChannel"] = layer.override_commonChannel;

    // Written from a snapshot so the list's lock is held only for the copy of its pointers.
    json scenes = json::array();
    // The copied pointers keep each scene alive even if the list is swapped meanwhile. Null
    // entries are skipped, so the array can be shorter than the list.
    for (const auto& scene : layer.scenes.copy())
        if (scene != nullptr)
            scenes.push_back(*scene);
    j["scenes"] = std::move(scenes);
}

// The matrix is not written because it is derived from moveX, moveY, rotate, scale, flipX and
// flipY, whose actions recompute it. centerX and centerY are not written either.
void to_json(json& j, const Transform& t)
{
    j = json::object();
    j["mode"] = t.mode;
    j["motionMove"] = t.motionMove;
    j["motionRotate"] = t.motionRotate;
    j["motionScale"] = t.motionScale;
    j["motionClip"] = t.motionClip;
    j["moveX"] = t.moveX;
    j["moveY"] = t.moveY;
    j["rotate"] = t.rotate;
    j["scale"] = t.scale;
    j["flipX"] = t.flipX;
    j["flipY"] = t.flipY;
    j["automation_MoveX"] = t.automation_MoveX;
    j["automation_MoveY"] = t.automation_MoveY;
    j["automation_Rotate"] = t.automation_Rotate;
    j["automation_Scale"] = t.automation_Scale;
    j["automation_FlipX"] = t.automation_FlipX;
    j["automation_FlipY"] = t.automation_FlipY;
    j["keepCenter"] = t.keepCenter;
}

void to_json(json& j, const Session& s)
{
    j = json::object();
    j["sessionID"] = s.sessionID.get();

    json layers = json::array();
    for (const auto& layer : s.group.layers.copy())
        if (layer != nullptr)
            layers.push_back(*layer);
    // The inner braces make a key and value pair, giving an object with one "layers" entry;
    // without them the result would be a two-element array.
    j["group"] = json { { "layers", std::move(layers) } };

    j["enableScenes"] = s.enableScenes;
    j["enableLayers"] = s.enableLayers;
    j["displayTiming"] = s.displayTiming;
    j["displayScenes"] = s.displayScenes;
    j["displayTransitions"] = s.displayTransitions;
    j["singleControlSwitchScenes"] = s.singleControlSwitchScenes;
    j["displayTransform"] = s.displayTransform;
    j["transform"] = s.transform;
    j["overrideTransportTransition"] = s.overrideTransportTransition;
    j["overrideTransportTransitionTime"] = s.overrideTransportTransitionTime;
    j["mainViewLayout"] = s.mainViewLayout;
}

void to_json(json& j, const DataModel& model)
{
    j = json::object();
    // Indexing inserts a null entry, which becomes an object on the first keyed write. This
    // reference is finished with before "setup" is added to j.
    json& main = j["main"];
    main["session"] = model.main.session;
    main["performer"] = json { { "currentScene", model.main.currentScene },
                               { "currentLayer", model.main.currentLayer } };

    json& setup = j["setup"];
    setup["localGroup"] = model.localGroup;
    setup["midiOutput"] = model.midiOutput.get();
    setup["controlFrequency"] = model.controlFrequency;
    setup["layerControlSelection"] = model.layerControlSelection;
    setup["layerEditSliderSelection"] = model.layerEditSliderSelection;
}

// ---- readers ----

void from_json(const json& j, BaseSingleControl& c)
{
    // Scenes, layers and controls cannot be copied, so these forwarders fill an existing object in
    // place. They also make the readers reachable by the library's lookup, which does not search
    // the nested reading namespace.
    reading::readControl(j, c);
}

void from_json(const json& j, SingleControl& c)
{
    reading::readControl(j, c);
}

void from_json(const json& j, Scene& s)
{
    reading::readScene(j, s);
}

void from_json(const json& j, Layer& layer)
{
    reading::readLayer(j, layer);
}

} // namespace orvalund
