#pragma once

// The project text: writers and readers of every model type over the JSON library's value,
// and the whole-project text functions that hosts, the settings store and the file import use.

#include "DataModel.h"

#include <nlohmann/json.hpp>

#include <string>

namespace Vantaform
{
void to_json(nlohmann::json& j, const AutomationChannelSettings& s);
void from_json(const nlohmann::json& j, AutomationChannelSettings& s);
} // namespace Vantaform

namespace orvalund
{

using json = nlohmann::json;

// Writers: every key, optional and gated ones included.
void to_json(json& j, const DataModel& model);
void to_json(json& j, const Session& session);
void to_json(json& j, const Transform& transform);
void to_json(json& j, const Layer& layer);
void to_json(json& j, const Scene& scene);
void to_json(json& j, const AutomationData& data);
void to_json(json& j, const BaseSingleControl& control);
void to_json(json& j, const SingleControl& control);

// Readers: in place, key by key, each value's action performed as it is stored. They stop at
// the first failure and keep what was stored before it; use readProject for a whole project.
// A `layers` or `scenes` list is built aside and swapped in whole; a list the engine cannot
// play (no layer, a layer without scenes, layers with different scene counts) is refused
// with Vantaform::PlainException before anything is swapped.
void from_json(const json& j, DataModel& model);
void from_json(const json& j, Session& session);
void from_json(const json& j, Transform& transform);
void from_json(const json& j, Layer& layer);
void from_json(const json& j, Scene& scene);
void from_json(const json& j, BaseSingleControl& control);
void from_json(const json& j, SingleControl& control);

// The project's text: 4-space indent, keys in byte order.
std::string projectToText(const DataModel& model);

// Parses a project text; a leading UTF-8 byte-order mark is skipped. Raises the JSON
// library's parse error.
json parseProjectText(const std::string& text);

// Reads a whole project all or nothing: the value is first read into a scratch model, and
// only when that succeeds into `model`. On failure `model` is unchanged and the scratch
// read's exception is passed on.
void readProject(const json& j, DataModel& model);
void readProjectText(const std::string& text, DataModel& model);

// Every stored value back to its default (actions performed), one default layer with one
// default scene; the run-time values keep theirs.
void resetProjectToDefaults(DataModel& model);

} // namespace orvalund
