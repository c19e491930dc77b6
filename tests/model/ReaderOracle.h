#pragma once

// What a read of a project text does, for comparing the text reader with the tree reader that
// it replaced: whether it succeeded, the failure's kind, id and text, the order in which values
// announced their changes, and the project afterwards.

#include "tests/model/ProjectFixtures.h"
#include "tests/model/TreeProjectReader.h"

#include "app/model/DataModel.h"
#include "app/model/DataModelJSON.h"
#include "app/model/ProjectTextErrors.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace orvalund::test
{

struct ReadOutcome
{
    bool ok = false;
    std::string failure; // "json", "plain", or the type of anything else
    int id = 0;
    std::string what;
    std::string announced;
    std::string project;

    bool operator==(const ReadOutcome&) const = default;

    friend std::ostream& operator<<(std::ostream& os, const ReadOutcome& o)
    {
        os << (o.ok ? "read" : "failed: " + o.failure + " " + std::to_string(o.id) + " '" + o.what + "'")
           << ", announced [" + o.announced + "]";
        // The project text can be large; its size says enough in a message.
        return os << ", project of " << o.project.size() << " bytes";
    }
};

using TextReader = std::function<void(const std::string&, DataModel&)>;

// Small, so that it is read into quickly, but unlike the defaults in what a read stores.
inline void makeSmallProject(DataModel& m)
{
    m.midiOutput.set("before");
    m.main.session.sessionID.set("before");
    m.main.session.enableScenes.set(true);
    m.main.session.transform.automation_Rotate.set({ 0.25f, 0.5f });
    m.main.currentLayer.set(3);
}

inline void readWithTextReader(const std::string& text, DataModel& m)
{
    readProjectText(text, m);
}

// The library's error with its text shortened as the reader shortens it: what it last read cut
// to an excerpt. Same id, same kind of failure.
class ShortenedLibraryError : public nlohmann::json::exception
{
public:
    ShortenedLibraryError(int errorId, const std::string& message) : exception(errorId, message.c_str()) {}
};

inline std::string shortenedLibraryText(const std::string& what)
{
    const std::string overflow = "[json.exception.out_of_range.406] number overflow parsing '";
    if (what.rfind(overflow, 0) == 0)
        return overflow + lastReadExcerpt(what.substr(overflow.size(), what.size() - overflow.size() - 1), true) + "'";

    const std::string lastRead = "; last read: '";
    const auto from = what.find(lastRead);
    if (from == std::string::npos)
        return what;
    const auto start = from + lastRead.size();
    // What follows the excerpt: its closing quote, and the expected token when there is one.
    std::string tail = "'";
    for (const char* expected : { "string literal", "':'", "']'", "'}'", "end of input" })
    {
        const std::string candidate = std::string("'; expected ") + expected;
        if (what.size() - start >= candidate.size() &&
            what.compare(what.size() - candidate.size(), candidate.size(), candidate) == 0)
            tail = candidate;
    }
    return what.substr(0, start) + lastReadExcerpt(what.substr(start, what.size() - start - tail.size()), true) + tail;
}

inline void readWithTreeReader(const std::string& text, DataModel& m)
{
    try
    {
        oracle::readProjectText(text, m);
    }
    catch (const nlohmann::json::parse_error& e)
    {
        throw ShortenedLibraryError(e.id, shortenedLibraryText(e.what()));
    }
    catch (const nlohmann::json::out_of_range& e)
    {
        throw ShortenedLibraryError(e.id, shortenedLibraryText(e.what()));
    }
}

// Reads the text into a project that differs from the defaults, so that "unchanged" shows.
inline ReadOutcome outcomeOf(const TextReader& read, const std::string& text,
                             const std::function<void(DataModel&)>& make = makeSmallProject)
{
    DataModel m;
    make(m);

    ReadOutcome out;
    std::vector<std::unique_ptr<Vantaform::SubscribeWithoutUpdateToActionFunction>> listeners;
    const auto listen = [&](Vantaform::Action& action, const char* name) {
        listeners.push_back(std::make_unique<Vantaform::SubscribeWithoutUpdateToActionFunction>(
            action, [&out, name] { out.announced += std::string(name) + " "; }));
    };
    auto& s = m.main.session;
    listen(s.sessionID.action, "sessionID");
    listen(s.enableScenes.action, "enableScenes");
    listen(s.displayScenes.action, "displayScenes");
    listen(s.transform.moveX.action, "moveX");
    listen(s.transform.automation_Rotate.action, "automation_Rotate");
    listen(s.overrideTransportTransitionTime.action, "overrideTransportTransitionTime");
    listen(s.group.layers.action, "layers");
    listen(m.main.currentLayer.action, "currentLayer");
    listen(m.midiOutput.action, "midiOutput");
    listen(m.layerEditSliderSelection.action, "layerEditSliderSelection");

    try
    {
        read(text, m);
        out.ok = true;
    }
    catch (const nlohmann::json::exception& e)
    {
        out.failure = "json";
        out.id = e.id;
        out.what = e.what();
    }
    catch (const Vantaform::PlainException& e)
    {
        out.failure = "plain";
        out.what = e.what();
    }
    catch (const std::exception& e)
    {
        out.failure = typeid(e).name();
        out.what = e.what();
    }
    listeners.clear();
    out.project = oracle::projectToText(m);
    return out;
}

} // namespace orvalund::test
