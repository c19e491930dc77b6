#pragma once

// The readers of a layer, a scene and their parts, written once for the two forms they are
// read from: the JSON library's value (copies of layers and scenes, DataModelJSON.cpp) and the
// outline that the project text reader builds (ProjectTextReader.cpp). A form provides
// valueOf, at, has, item, readRecording and readSceneList. Keys are looked up in
// the order below; that order decides which failure a broken text reports.

#include "app/model/DataModel.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvalund::reading
{

using json = nlohmann::json;

[[noreturn]] void throwTypeError(const json& j, const char* expected);
[[noreturn]] void throwOverflow(const json& j);

// A control's 8-bit number: the low 8 bits of an integer or boolean; a fraction is truncated
// to a 32-bit integer first, which must fit.
std::uint8_t jsonToByte(const json& j);
void readString(const json& j, StringValue& target);

// The library's value as a form.
inline const json& valueOf(const json& j)
{
    return j;
}
inline const json& at(const json& j, const char* key)
{
    return j.at(key);
}
inline bool has(const json& j, const char* key)
{
    return j.is_object() && j.contains(key);
}
inline const json& item(const json& j, const char* key)
{
    return *j.find(key);
}
void readRecording(const json& j, FloatVectorValue& v);
std::vector<std::shared_ptr<Scene>> readSceneList(const json& j);

template <typename J>
void readChannelSettings(const J& j, Vantaform::AutomationChannelSettings& s);
template <typename J>
void readControl(const J& j, BaseSingleControl& c);
template <typename J>
void readControl(const J& j, SingleControl& c);
template <typename J>
void readScene(const J& j, Scene& s);
template <typename J>
void readLayer(const J& j, Layer& layer);

template <typename J>
void read(const J& j, AtomicBoolValue& v)
{
    from_json(valueOf(j), v);
}
template <typename J>
void read(const J& j, AtomicFloatValue& v)
{
    from_json(valueOf(j), v);
}
template <typename J>
void read(const J& j, AtomicSizeTValue& v)
{
    from_json(valueOf(j), v);
}
template <typename J>
void read(const J& j, FloatVectorValue& v)
{
    readRecording(j, v);
}
template <typename J>
void read(const J& j, Vantaform::AutomationChannelSettings& s)
{
    readChannelSettings(j, s);
}
template <typename J>
void read(const J& j, SingleControl& c)
{
    readControl(j, c);
}

// Reads an optional key: absent, or looked up in something that is no object, counts as absent.
template <typename J, typename T>
bool readOptional(const J& j, const char* key, T& target)
{
    if (!has(j, key))
        return false;
    read(item(j, key), target);
    return true;
}

template <typename J>
void readChannelSettings(const J& j, Vantaform::AutomationChannelSettings& s)
{
    read(at(j, "play"), s.play);
    read(at(j, "start"), s.start);
    read(at(j, "end"), s.end);
    read(at(j, "speed"), s.speed);
    read(at(j, "reverse"), s.reverse);
    read(at(j, "ping"), s.ping);
    read(at(j, "trigger"), s.trigger);
    read(at(j, "mix"), s.mix);
    readOptional(j, "loop", s.loop);
}

template <typename J>
void readControl(const J& j, BaseSingleControl& c)
{
    // All four are converted before any is stored, then the shared action runs once.
    const auto channel = jsonToByte(valueOf(at(j, "channel")));
    const auto cc = jsonToByte(valueOf(at(j, "cc")));
    const auto min = jsonToByte(valueOf(at(j, "min")));
    const auto max = jsonToByte(valueOf(at(j, "max")));
    c.channel.exchange(channel);
    c.cc.exchange(cc);
    c.min.exchange(min);
    c.max.exchange(max);
    c.action.perform();
}

template <typename J>
void readControl(const J& j, SingleControl& c)
{
    readControl(j, static_cast<BaseSingleControl&>(c));
    read(at(j, "override_channel"), c.override_channel);
    read(at(j, "override_cc"), c.override_cc);
    read(at(j, "override_min"), c.override_min);
    read(at(j, "override_max"), c.override_max);
}

template <typename J>
void readScene(const J& j, Scene& s)
{
    readOptional(j, "retrigger", s.retrigger);
    read(at(j, "transitionTime"), s.transitionTime);
    read(at(j, "override_transitionTime"), s.override_transitionTime);

    decltype(auto) a = at(j, "automationData");
    auto& d = s.automationData;
    read(at(a, "settings"), d.settings);
    read(at(a, "automation_X"), d.automation_X);
    read(at(a, "automation_Y"), d.automation_Y);
    if (readOptional(a, "enableMotionStart", d.enableMotionStart))
    {
        read(at(a, "enableMotionEnd"), d.enableMotionEnd);
        read(at(a, "enableMotionSpeed"), d.enableMotionSpeed);
        read(at(a, "automation_start"), d.automation_start);
        read(at(a, "automation_end"), d.automation_end);
        read(at(a, "automation_speed"), d.automation_speed);
        read(at(a, "recordMotionStart"), d.recordMotionStart);
        read(at(a, "recordMotionEnd"), d.recordMotionEnd);
        read(at(a, "recordMotionSpeed"), d.recordMotionSpeed);
        read(at(a, "timingSettings"), d.timingSettings);
        read(at(a, "useSceneAutomationSettings"), d.useSceneAutomationSettings);
    }

    readOptional(j, "holdMode", s.holdMode);
    readOptional(j, "sceneEnableSelection", s.sceneEnableSelection);
    if (readOptional(j, "enableActionQuantize", s.enableActionQuantize))
        read(at(j, "quantize"), s.quantize);
    if (readOptional(j, "initialTempo", s.initialTempo))
        read(at(j, "timeBaseTempo"), s.timeBaseTempo);
}

template <typename J>
void readLayer(const J& j, Layer& layer)
{
    if (readOptional(j, "outputX", layer.outputX))
    {
        read(at(j, "outputY"), layer.outputY);
        read(at(j, "outputHit"), layer.outputHit);
    }
    read(at(j, "hue"), layer.hue);
    read(at(j, "override_hue"), layer.override_hue);
    read(at(j, "x"), layer.x);
    read(at(j, "y"), layer.y);
    read(at(j, "hit"), layer.hit);
    read(at(j, "commonChannel"), layer.commonChannel);
    readOptional(j, "override_commonChannel", layer.override_commonChannel);

    if (has(j, "scenes"))
    {
        auto scenes = readSceneList(item(j, "scenes"));
        if (scenes.empty())
            throw Vantaform::PlainException();
        layer.scenes.swapIn(scenes);
    }
}

// The engine indexes every layer's scenes by one scene index: refuse lists it cannot play.
void checkPlayable(const std::vector<std::shared_ptr<Layer>>& layers);

} // namespace orvalund::reading
