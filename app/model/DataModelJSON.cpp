#include "DataModelJSON.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{
using nlohmann::json;

[[noreturn]] void throwTypeError(const json& j, const char* expected)
{
    throw json::type_error::create(302, std::string("type must be ") + expected + ", but is " + j.type_name(), &j);
}

[[noreturn]] void throwOverflow(const json& j)
{
    throw json::out_of_range::create(406, "number overflow: " + j.dump(), &j);
}

// A control's 8-bit number: the low 8 bits of an integer or boolean; a fraction is truncated
// to a 32-bit integer first, which must fit.
std::uint8_t jsonToByte(const json& j)
{
    switch (j.type())
    {
        case json::value_t::number_unsigned:
            return static_cast<std::uint8_t>(j.get_ref<const json::number_unsigned_t&>() & 0xffu);
        case json::value_t::number_integer:
            return static_cast<std::uint8_t>(
                static_cast<std::uint64_t>(j.get_ref<const json::number_integer_t&>()) & 0xffu);
        case json::value_t::boolean: return j.get_ref<const json::boolean_t&>() ? 1 : 0;
        case json::value_t::number_float:
        {
            const double d = std::trunc(j.get_ref<const json::number_float_t&>());
            if (!std::isfinite(d) || d < -2147483648.0 || d > 2147483647.0)
                throwOverflow(j);
            return static_cast<std::uint8_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(d)) & 0xffu);
        }
        default: throwTypeError(j, "number");
    }
}

void readString(const json& j, orvalund::StringValue& target)
{
    if (!j.is_string())
        throwTypeError(j, "string");
    target.set(j.get_ref<const json::string_t&>());
}

// Reads an optional key: absent, or looked up in something that is no object, counts as absent.
template <typename T>
bool readOptional(const json& j, const char* key, T& target)
{
    if (!j.is_object())
        return false;
    const auto it = j.find(key);
    if (it == j.end())
        return false;
    from_json(*it, target);
    return true;
}

bool has(const json& j, const char* key)
{
    return j.is_object() && j.contains(key);
}

// Builds a new list from an array: a fresh object with its defaults per element. Any failure
// inside an element is raised without detail.
template <typename T>
std::vector<std::shared_ptr<T>> readList(const json& j)
{
    if (!j.is_array())
        throwTypeError(j, "array");
    std::vector<std::shared_ptr<T>> list;
    try
    {
        list.reserve(j.size());
        for (const auto& element : j)
        {
            auto item = std::make_shared<T>();
            from_json(element, *item);
            list.push_back(std::move(item));
        }
    }
    catch (...)
    {
        throw Vantaform::PlainException();
    }
    return list;
}

// The engine indexes every layer's scenes by one scene index: refuse lists it cannot play.
void checkPlayable(const std::vector<std::shared_ptr<orvalund::Layer>>& layers)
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

using LayerList = std::vector<std::shared_ptr<orvalund::Layer>>;

} // namespace

namespace Vantaform
{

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
    from_json(j.at("play"), s.play);
    from_json(j.at("start"), s.start);
    from_json(j.at("end"), s.end);
    from_json(j.at("speed"), s.speed);
    from_json(j.at("reverse"), s.reverse);
    from_json(j.at("ping"), s.ping);
    from_json(j.at("trigger"), s.trigger);
    from_json(j.at("mix"), s.mix);
    readOptional(j, "loop", s.loop);
}

} // namespace Vantaform

namespace orvalund
{

using Vantaform::from_json;
using Vantaform::to_json;

namespace
{
void readSession(const json& j, Session& session, LayerList* preparedLayers);
void readDataModel(const json& j, DataModel& model, LayerList* preparedLayers);
} // namespace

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
    for (const auto& scene : layer.scenes.copy())
        if (scene != nullptr)
            scenes.push_back(*scene);
    j["scenes"] = std::move(scenes);
}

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
    json& main = j["main"];
    main["session"] = model.main.session;
    main["performer"] = json { { "currentScene", model.main.currentScene }, { "currentLayer", model.main.currentLayer } };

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
    // All four are converted before any is stored, then the shared action runs once.
    const auto channel = jsonToByte(j.at("channel"));
    const auto cc = jsonToByte(j.at("cc"));
    const auto min = jsonToByte(j.at("min"));
    const auto max = jsonToByte(j.at("max"));
    c.channel.exchange(channel);
    c.cc.exchange(cc);
    c.min.exchange(min);
    c.max.exchange(max);
    c.action.perform();
}

void from_json(const json& j, SingleControl& c)
{
    from_json(j, static_cast<BaseSingleControl&>(c));
    from_json(j.at("override_channel"), c.override_channel);
    from_json(j.at("override_cc"), c.override_cc);
    from_json(j.at("override_min"), c.override_min);
    from_json(j.at("override_max"), c.override_max);
}

void from_json(const json& j, Scene& s)
{
    readOptional(j, "retrigger", s.retrigger);
    from_json(j.at("transitionTime"), s.transitionTime);
    from_json(j.at("override_transitionTime"), s.override_transitionTime);

    const json& a = j.at("automationData");
    auto& d = s.automationData;
    from_json(a.at("settings"), d.settings);
    from_json(a.at("automation_X"), d.automation_X);
    from_json(a.at("automation_Y"), d.automation_Y);
    if (readOptional(a, "enableMotionStart", d.enableMotionStart))
    {
        from_json(a.at("enableMotionEnd"), d.enableMotionEnd);
        from_json(a.at("enableMotionSpeed"), d.enableMotionSpeed);
        from_json(a.at("automation_start"), d.automation_start);
        from_json(a.at("automation_end"), d.automation_end);
        from_json(a.at("automation_speed"), d.automation_speed);
        from_json(a.at("recordMotionStart"), d.recordMotionStart);
        from_json(a.at("recordMotionEnd"), d.recordMotionEnd);
        from_json(a.at("recordMotionSpeed"), d.recordMotionSpeed);
        from_json(a.at("timingSettings"), d.timingSettings);
        from_json(a.at("useSceneAutomationSettings"), d.useSceneAutomationSettings);
    }

    readOptional(j, "holdMode", s.holdMode);
    readOptional(j, "sceneEnableSelection", s.sceneEnableSelection);
    if (readOptional(j, "enableActionQuantize", s.enableActionQuantize))
        from_json(j.at("quantize"), s.quantize);
    if (readOptional(j, "initialTempo", s.initialTempo))
        from_json(j.at("timeBaseTempo"), s.timeBaseTempo);
}

void from_json(const json& j, Layer& layer)
{
    if (readOptional(j, "outputX", layer.outputX))
    {
        from_json(j.at("outputY"), layer.outputY);
        from_json(j.at("outputHit"), layer.outputHit);
    }
    from_json(j.at("hue"), layer.hue);
    from_json(j.at("override_hue"), layer.override_hue);
    from_json(j.at("x"), layer.x);
    from_json(j.at("y"), layer.y);
    from_json(j.at("hit"), layer.hit);
    from_json(j.at("commonChannel"), layer.commonChannel);
    readOptional(j, "override_commonChannel", layer.override_commonChannel);

    if (has(j, "scenes"))
    {
        auto scenes = readList<Scene>(j["scenes"]);
        if (scenes.empty())
            throw Vantaform::PlainException();
        layer.scenes.swapIn(scenes);
    }
}

void from_json(const json& j, Transform& t)
{
    from_json(j.at("mode"), t.mode);
    from_json(j.at("motionMove"), t.motionMove);
    from_json(j.at("motionRotate"), t.motionRotate);
    from_json(j.at("motionScale"), t.motionScale);
    from_json(j.at("motionClip"), t.motionClip);
    from_json(j.at("moveX"), t.moveX);
    from_json(j.at("moveY"), t.moveY);
    from_json(j.at("rotate"), t.rotate);
    from_json(j.at("scale"), t.scale);
    from_json(j.at("flipX"), t.flipX);
    from_json(j.at("flipY"), t.flipY);
    from_json(j.at("automation_MoveX"), t.automation_MoveX);
    from_json(j.at("automation_MoveY"), t.automation_MoveY);
    from_json(j.at("automation_Rotate"), t.automation_Rotate);
    from_json(j.at("automation_Scale"), t.automation_Scale);
    from_json(j.at("automation_FlipX"), t.automation_FlipX);
    from_json(j.at("automation_FlipY"), t.automation_FlipY);
    readOptional(j, "keepCenter", t.keepCenter);
}

namespace
{
void readSession(const json& j, Session& s, LayerList* preparedLayers)
{
    readString(j.at("sessionID"), s.sessionID);

    if (has(j, "group"))
    {
        const json& group = j["group"];
        if (has(group, "layers"))
        {
            LayerList layers;
            if (preparedLayers != nullptr)
                layers = std::move(*preparedLayers);
            else
            {
                layers = readList<Layer>(group["layers"]);
                checkPlayable(layers);
            }
            // Built outside the lock; the old layers are released after it.
            s.group.layers.swapIn(layers);
        }
    }

    from_json(j.at("enableScenes"), s.enableScenes);
    from_json(j.at("enableLayers"), s.enableLayers);
    if (readOptional(j, "displayTiming", s.displayTiming))
    {
        from_json(j.at("displayScenes"), s.displayScenes);
        from_json(j.at("displayTransitions"), s.displayTransitions);
        from_json(j.at("singleControlSwitchScenes"), s.singleControlSwitchScenes);
    }
    readOptional(j, "displayTransform", s.displayTransform);
    readOptional(j, "transform", s.transform);
    if (readOptional(j, "overrideTransportTransition", s.overrideTransportTransition))
        from_json(j.at("overrideTransportTransitionTime"), s.overrideTransportTransitionTime);
    readOptional(j, "mainViewLayout", s.mainViewLayout);
}

void readDataModel(const json& j, DataModel& model, LayerList* preparedLayers)
{
    const json& main = j.at("main");
    readSession(main.at("session"), model.main.session, preparedLayers);
    const json& performer = main.at("performer");
    // Stored as read; the getters pull them into range on use.
    from_json(performer.at("currentScene"), model.main.currentScene);
    from_json(performer.at("currentLayer"), model.main.currentLayer);

    const json& setup = j.at("setup");
    from_json(setup.at("localGroup"), model.localGroup);
    readString(setup.at("midiOutput"), model.midiOutput);
    from_json(setup.at("controlFrequency"), model.controlFrequency);
    from_json(setup.at("layerControlSelection"), model.layerControlSelection);
    from_json(setup.at("layerEditSliderSelection"), model.layerEditSliderSelection);
}
} // namespace

void from_json(const json& j, Session& session)
{
    readSession(j, session, nullptr);
}

void from_json(const json& j, DataModel& model)
{
    readDataModel(j, model, nullptr);
}

// ---- whole project ----

std::string projectToText(const DataModel& model)
{
    const json j = model;
    // A port name from the system may hold invalid UTF-8: replace it rather than fail a save.
    return j.dump(4, ' ', false, json::error_handler_t::replace);
}

json parseProjectText(const std::string& text)
{
    // The parser skips a leading byte-order mark itself.
    return json::parse(text);
}

void readProject(const json& j, DataModel& model)
{
    LayerList layers;
    bool hasLayers = false;
    {
        DataModel scratch;
        readDataModel(j, scratch, nullptr);
        // The scratch read succeeded: the same text cannot fail on the live model. Its new
        // layers are taken over instead of being read a second time.
        const json& session = j["main"]["session"];
        hasLayers = has(session, "group") && has(session["group"], "layers");
        if (hasLayers)
            layers = scratch.main.session.group.layers.copy();
    }
    readDataModel(j, model, hasLayers ? &layers : nullptr);
}

void readProjectText(const std::string& text, DataModel& model)
{
    readProject(parseProjectText(text), model);
}

void resetProjectToDefaults(DataModel& model)
{
    json defaults;
    {
        const DataModel fresh;
        defaults = fresh;
    }
    readProject(defaults, model);
}

} // namespace orvalund
