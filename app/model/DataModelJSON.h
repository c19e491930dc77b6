#pragma once

// The project text: writers and readers of the model types over the JSON library's value, and
// the whole-project text functions that hosts, the settings store and the file import use.

#include "app/model/DataModel.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Vantaform
{
void to_json(nlohmann::json& j, const AutomationChannelSettings& s);
void from_json(const nlohmann::json& j, AutomationChannelSettings& s);
} // namespace Vantaform

namespace orvalund
{

using json = nlohmann::json;

// Writers into the library's value: every key, optional and gated ones included.
void to_json(json& j, const DataModel& model);
void to_json(json& j, const Session& session);
void to_json(json& j, const Transform& transform);
void to_json(json& j, const Layer& layer);
void to_json(json& j, const Scene& scene);
void to_json(json& j, const AutomationData& data);
void to_json(json& j, const BaseSingleControl& control);
void to_json(json& j, const SingleControl& control);

// Readers of one object, in place, key by key, each value's action performed as it is stored
// (copies of layers and scenes). They stop at the first failure and keep what was stored
// before it. A `scenes` list is built aside and swapped in whole; an empty one is refused with
// Vantaform::PlainException before anything is swapped.
void from_json(const json& j, Layer& layer);
void from_json(const json& j, Scene& scene);
void from_json(const json& j, BaseSingleControl& control);
void from_json(const json& j, SingleControl& control);

// The layer list and every layer's scene list as they were at one moment; null entries left
// out, as the text leaves them out.
struct ProjectLists
{
    struct Entry
    {
        std::shared_ptr<Layer> layer;
        std::vector<std::shared_ptr<Scene>> scenes;
    };
    std::vector<Entry> layers;

    // Whether a reader takes these lists back: at least one layer, every layer with the same
    // number of scenes, at least one.
    bool playable() const;
};
ProjectLists snapshotProjectLists(const DataModel& model);

// The project's text, written straight from the model: 4-space indent, keys in byte order,
// the same text as the JSON library's dump of the to_json value.
std::string projectToText(const DataModel& model);
std::string projectToText(const DataModel& model, const ProjectLists& lists);

// Reads a whole project text all or nothing: the text is read into an outline and a scratch
// project first, and only when that succeeds into `model`. On failure `model` is unchanged and
// the failure is raised: the JSON library's parse error for a text that is no JSON (a leading
// UTF-8 byte-order mark is skipped; the text it quotes as last read is cut to its end, so the
// error stays short), else the library's error or Vantaform::PlainException of
// the first key that fails, in reading order. Values under keys that no reader looks up are
// checked for their syntax only and not kept.
// A `layers` or `scenes` list that the engine cannot play (no layer, a layer without scenes,
// layers with different scene counts) is refused with Vantaform::PlainException.
void readProjectText(std::string_view text, DataModel& model);

// Every stored value back to its default (actions performed), one default layer with one
// default scene; the run-time values keep theirs.
void resetProjectToDefaults(DataModel& model);

} // namespace orvalund
