#pragma once

// The project reader as it was before the project text was read without a document: the JSON
// library's parser builds the whole document, and the readers walk it. Kept only as the oracle
// that the text reader is compared with (tests and the fuzz target), unchanged but for its
// namespace and its names (readTree for from_json, readProjectTree for readProject).

#include "app/model/DataModel.h"
#include "app/model/DataModelJSON.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvalund::oracle
{

using nlohmann::json;
using Vantaform::AutomationChannelSettings;

// The paired values' readers are the product's own.
inline void readTree(const json& j, AtomicBoolValue& v)
{
    Vantaform::from_json(j, v);
}
inline void readTree(const json& j, AtomicFloatValue& v)
{
    Vantaform::from_json(j, v);
}
inline void readTree(const json& j, AtomicSizeTValue& v)
{
    Vantaform::from_json(j, v);
}
inline void readTree(const json& j, FloatVectorValue& v)
{
    Vantaform::from_json(j, v);
}

inline void readTree(const json& j, AutomationChannelSettings& s);
inline void readTree(const json& j, BaseSingleControl& c);
inline void readTree(const json& j, SingleControl& c);
inline void readTree(const json& j, Scene& s);
inline void readTree(const json& j, Layer& layer);
inline void readTree(const json& j, Transform& t);

namespace detail
{

[[noreturn]] inline void throwTypeError(const json& j, const char* expected)
{
    throw json::type_error::create(302, std::string("type must be ") + expected + ", but is " + j.type_name(), &j);
}

[[noreturn]] inline void throwOverflow(const json& j)
{
    throw json::out_of_range::create(406, "number overflow: " + j.dump(), &j);
}

// A control's 8-bit number: the low 8 bits of an integer or boolean; a fraction is truncated
// to a 32-bit integer first, which must fit.
inline std::uint8_t jsonToByte(const json& j)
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
            if (!std::isfinite(d) || d < -2147483648.0 || d > 2147483647.0)
                throwOverflow(j);
            return static_cast<std::uint8_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(d)) & 0xffu);
        }
        default: throwTypeError(j, "number");
    }
}

inline void readString(const json& j, orvalund::StringValue& target)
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
    readTree(*it, target);
    return true;
}

inline bool has(const json& j, const char* key)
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
            readTree(element, *item);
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
inline void checkPlayable(const std::vector<std::shared_ptr<orvalund::Layer>>& layers)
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

} // namespace detail

using namespace detail;

inline void readTree(const json& j, AutomationChannelSettings& s)
{
    readTree(j.at("play"), s.play);
    readTree(j.at("start"), s.start);
    readTree(j.at("end"), s.end);
    readTree(j.at("speed"), s.speed);
    readTree(j.at("reverse"), s.reverse);
    readTree(j.at("ping"), s.ping);
    readTree(j.at("trigger"), s.trigger);
    readTree(j.at("mix"), s.mix);
    readOptional(j, "loop", s.loop);
}

inline void readTree(const json& j, BaseSingleControl& c)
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

inline void readTree(const json& j, SingleControl& c)
{
    readTree(j, static_cast<BaseSingleControl&>(c));
    readTree(j.at("override_channel"), c.override_channel);
    readTree(j.at("override_cc"), c.override_cc);
    readTree(j.at("override_min"), c.override_min);
    readTree(j.at("override_max"), c.override_max);
}

inline void readTree(const json& j, Scene& s)
{
    readOptional(j, "retrigger", s.retrigger);
    readTree(j.at("transitionTime"), s.transitionTime);
    readTree(j.at("override_transitionTime"), s.override_transitionTime);

    const json& a = j.at("automationData");
    auto& d = s.automationData;
    readTree(a.at("settings"), d.settings);
    readTree(a.at("automation_X"), d.automation_X);
    readTree(a.at("automation_Y"), d.automation_Y);
    if (readOptional(a, "enableMotionStart", d.enableMotionStart))
    {
        readTree(a.at("enableMotionEnd"), d.enableMotionEnd);
        readTree(a.at("enableMotionSpeed"), d.enableMotionSpeed);
        readTree(a.at("automation_start"), d.automation_start);
        readTree(a.at("automation_end"), d.automation_end);
        readTree(a.at("automation_speed"), d.automation_speed);
        readTree(a.at("recordMotionStart"), d.recordMotionStart);
        readTree(a.at("recordMotionEnd"), d.recordMotionEnd);
        readTree(a.at("recordMotionSpeed"), d.recordMotionSpeed);
        readTree(a.at("timingSettings"), d.timingSettings);
        readTree(a.at("useSceneAutomationSettings"), d.useSceneAutomationSettings);
    }

    readOptional(j, "holdMode", s.holdMode);
    readOptional(j, "sceneEnableSelection", s.sceneEnableSelection);
    if (readOptional(j, "enableActionQuantize", s.enableActionQuantize))
        readTree(j.at("quantize"), s.quantize);
    if (readOptional(j, "initialTempo", s.initialTempo))
        readTree(j.at("timeBaseTempo"), s.timeBaseTempo);
}

inline void readTree(const json& j, Layer& layer)
{
    if (readOptional(j, "outputX", layer.outputX))
    {
        readTree(j.at("outputY"), layer.outputY);
        readTree(j.at("outputHit"), layer.outputHit);
    }
    readTree(j.at("hue"), layer.hue);
    readTree(j.at("override_hue"), layer.override_hue);
    readTree(j.at("x"), layer.x);
    readTree(j.at("y"), layer.y);
    readTree(j.at("hit"), layer.hit);
    readTree(j.at("commonChannel"), layer.commonChannel);
    readOptional(j, "override_commonChannel", layer.override_commonChannel);

    if (has(j, "scenes"))
    {
        auto scenes = readList<Scene>(j["scenes"]);
        if (scenes.empty())
            throw Vantaform::PlainException();
        layer.scenes.swapIn(scenes);
    }
}

inline void readTree(const json& j, Transform& t)
{
    readTree(j.at("mode"), t.mode);
    readTree(j.at("motionMove"), t.motionMove);
    readTree(j.at("motionRotate"), t.motionRotate);
    readTree(j.at("motionScale"), t.motionScale);
    readTree(j.at("motionClip"), t.motionClip);
    readTree(j.at("moveX"), t.moveX);
    readTree(j.at("moveY"), t.moveY);
    readTree(j.at("rotate"), t.rotate);
    readTree(j.at("scale"), t.scale);
    readTree(j.at("flipX"), t.flipX);
    readTree(j.at("flipY"), t.flipY);
    readTree(j.at("automation_MoveX"), t.automation_MoveX);
    readTree(j.at("automation_MoveY"), t.automation_MoveY);
    readTree(j.at("automation_Rotate"), t.automation_Rotate);
    readTree(j.at("automation_Scale"), t.automation_Scale);
    readTree(j.at("automation_FlipX"), t.automation_FlipX);
    readTree(j.at("automation_FlipY"), t.automation_FlipY);
    readOptional(j, "keepCenter", t.keepCenter);
}

namespace detail
{
inline void readSession(const json& j, Session& s, LayerList* preparedLayers)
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

    readTree(j.at("enableScenes"), s.enableScenes);
    readTree(j.at("enableLayers"), s.enableLayers);
    if (readOptional(j, "displayTiming", s.displayTiming))
    {
        readTree(j.at("displayScenes"), s.displayScenes);
        readTree(j.at("displayTransitions"), s.displayTransitions);
        readTree(j.at("singleControlSwitchScenes"), s.singleControlSwitchScenes);
    }
    readOptional(j, "displayTransform", s.displayTransform);
    readOptional(j, "transform", s.transform);
    if (readOptional(j, "overrideTransportTransition", s.overrideTransportTransition))
        readTree(j.at("overrideTransportTransitionTime"), s.overrideTransportTransitionTime);
    readOptional(j, "mainViewLayout", s.mainViewLayout);
}

inline void readDataModel(const json& j, DataModel& model, LayerList* preparedLayers)
{
    const json& main = j.at("main");
    readSession(main.at("session"), model.main.session, preparedLayers);
    const json& performer = main.at("performer");
    // Stored as read; the getters pull them into range on use.
    readTree(performer.at("currentScene"), model.main.currentScene);
    readTree(performer.at("currentLayer"), model.main.currentLayer);

    const json& setup = j.at("setup");
    readTree(setup.at("localGroup"), model.localGroup);
    readString(setup.at("midiOutput"), model.midiOutput);
    readTree(setup.at("controlFrequency"), model.controlFrequency);
    readTree(setup.at("layerControlSelection"), model.layerControlSelection);
    readTree(setup.at("layerEditSliderSelection"), model.layerEditSliderSelection);
}
} // namespace detail

inline void readTree(const json& j, Session& session)
{
    readSession(j, session, nullptr);
}

inline void readTree(const json& j, DataModel& model)
{
    readDataModel(j, model, nullptr);
}

inline void readProjectTree(const json& j, DataModel& model)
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

// The whole read as it was: the library's parse into a document, then the reading.
inline void readProjectText(const std::string& text, DataModel& model)
{
    readProjectTree(json::parse(text), model);
}

// The text as it was written: the library's dump of the to_json value.
inline std::string projectToText(const DataModel& model)
{
    const json j = model;
    return j.dump(4, ' ', false, json::error_handler_t::replace);
}

} // namespace orvalund::oracle
