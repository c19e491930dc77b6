// Writing the project text straight from the model, without a document: the same bytes as the
// JSON library's dump of the to_json value with an indent of 4 (keys in byte order, floats as
// the library prints them, strings escaped by the library).

#include "app/model/DataModelJSON.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace orvalund
{

namespace
{

// The longest float the library prints ("-1.2345678901234567e-308") with room to spare.
constexpr std::size_t maxNumberLength = 32;

// Writes at `out` and returns the position after the last character, so the length is the
// difference of the two. The caller must leave maxNumberLength bytes free there; nothing checks
// it.
char* printFloat(char* out, double d)
{
    // JSON has no form for infinity or NaN, and the library's to_chars takes finite values only,
    // so this test must come first.
    if (!std::isfinite(d))
    {
        // The buffer is a run of characters, not a C string: no terminator.
        constexpr std::string_view null = "null";
        return std::copy(null.begin(), null.end(), out);
    }
    // Gives the shortest digits that read back as the same double. A float widened to double shows
    // its full value: 0.1f prints as 0.10000000149011612, and 1.0f as 1.0.
    return nlohmann::detail::to_chars(out, out + maxNumberLength, d);
}

// Appends JSON pieces in call order and checks nothing: each key() needs exactly one value after
// it, and each begin its matching end. Commas are written before an item, not after it, so nothing
// has to be taken back at the end of a container.
class TextWriter
{
public:
    explicit TextWriter(std::string& target) : out(target) {}

    // An object whose members the caller writes in byte order of their keys; none is empty.
    void beginObject()
    {
        out += '{';
        ++level;
        // The enclosing container's flag is overwritten here without being saved. endObject() can
        // set it to false without knowing it, because the object just closed was itself an item
        // there.
        first = true;
    }
    void endObject()
    {
        --level;
        // The level drops first, so the brace lines up with the line that opened the object.
        newline(level);
        out += '}';
        first = false;
    }
    TextWriter& key(std::string_view k)
    {
        if (!first)
            out += ',';
        first = false;
        newline(level);
        out += '"';
        // The key goes out unescaped, so it must hold no quote, backslash or control character.
        out += k;
        out += "\": ";
        // Returning the writer lets a call chain its value, or pass `w.key("hit")` as the writer
        // argument: the key is then written before the called function opens its object.
        return *this;
    }

    // Arrays of objects: the caller writes each element after element().
    void beginArray(bool empty)
    {
        // An empty array is complete here and changes neither level nor flag. endArray() must get
        // the same `empty`, or the brackets and the indentation no longer match.
        out += empty ? "[]" : "[";
        if (!empty)
        {
            ++level;
            first = true;
        }
    }
    void element()
    {
        if (!first)
            out += ',';
        first = false;
        newline(level);
    }
    void endArray(bool empty)
    {
        if (empty)
            return;
        --level;
        newline(level);
        out += ']';
        first = false;
    }

    void boolean(bool b) { out += b ? "true" : "false"; }
    void count(std::uint64_t v)
    {
        // The largest 64-bit value has 20 digits, so to_chars cannot run out of room. It writes no
        // terminator, hence the append by range.
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
        out.append(buffer, end);
    }
    void number(float f)
    {
        char buffer[maxNumberLength];
        out.append(buffer, printFloat(buffer, static_cast<double>(f)));
    }
    void text(const std::string& s)
    {
        // A port name from the system may hold invalid UTF-8: replaced rather than failing a save.
        out += nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }

    // These overloads load one value at a time. Fields that another thread changes together can
    // therefore be written from different moments.
    void value(const AtomicBoolValue& v) { boolean(v.value.load()); }
    void value(const AtomicFloatValue& v) { number(v.value.load()); }
    void value(const AtomicSizeTValue& v) { count(v.value.load()); }
    // Widened to a 64-bit count, so a byte of 7 is printed as the digit 7 and not as a character.
    void value(const std::atomic<std::uint8_t>& v) { count(v.load()); }
    void value(const StringValue& v) { text(v.get()); }

    // Copied under the recording's lock, printed outside it: the engine takes that lock too.
    void value(const FloatVectorValue& v)
    {
        // Declared outside the try block so that the copy outlives the lock.
        std::vector<float> samples;
        try
        {
            // The const is cast away to lock the mutex; the samples themselves are only read.
            auto& recording = const_cast<FloatVectorValue&>(v);
            std::lock_guard<std::mutex> lock(recording.mutex);
            samples = recording.value;
        }
        catch (...)
        {
            // A failed lock or a failed allocation for the copy reaches the caller as this one
            // type. Errors while printing, below, lie outside the try block and pass through
            // unchanged.
            throw Vantaform::PlainException();
        }
        samples_(samples);
    }

private:
    void newline(int indentLevel)
    {
        out += '\n';
        // The level must not be negative: the cast would turn it into a huge count.
        out.append(static_cast<std::size_t>(indentLevel) * 4, ' ');
    }

    void samples_(const std::vector<float>& samples)
    {
        if (samples.empty())
        {
            out += "[]";
            return;
        }
        // Each sample on its own line, one level deeper; printed into a block that is
        // appended when full. The line start is copied in one fixed-size piece.
        constexpr std::size_t lineRoom = 64;
        // Comma, newline and four spaces per level. A scene's recording is written at level 9, so
        // its lines start with 2 + 10 * 4 = 42 bytes.
        const std::size_t lineStart = 2 + static_cast<std::size_t>(level + 1) * 4;
        // The fixed piece serves up to level 14 (62 bytes); level 15 would need 66 and takes the
        // slower path, which gives the same text.
        if (lineStart > lineRoom)
        {
            samplesAtAnyDepth(samples);
            return;
        }
        // One byte longer than a piece, because the first sample copies a full piece starting
        // after the comma.
        char separator[lineRoom + 1];
        std::memset(separator, ' ', sizeof separator);
        separator[0] = ',';
        separator[1] = '\n';
        char block[1 << 14];
        std::size_t used = 0;
        out += '[';
        // No comma before the first sample.
        std::memcpy(block, separator + 1, lineRoom);
        // One less than a full line start, as the comma is left out. The surplus spaces copied
        // beyond this point are overwritten by the number or never appended.
        used = lineStart - 1;
        used = static_cast<std::size_t>(printFloat(block + used, static_cast<double>(samples[0])) - block);
        for (std::size_t i = 1; i < samples.size(); ++i)
        {
            // A round touches at most 64 bytes of line start and 32 of number, the number starting
            // no later than byte 64. The block is flushed while fewer than 97 bytes remain, so
            // neither write can pass its end.
            if (sizeof block - used < lineRoom + 1 + maxNumberLength)
            {
                out.append(block, used);
                used = 0;
            }
            std::memcpy(block + used, separator, lineRoom);
            used += lineStart;
            used = static_cast<std::size_t>(printFloat(block + used, static_cast<double>(samples[i])) - block);
        }
        // The loop flushes only to make room, so the last samples are still in the block here.
        out.append(block, used);
        newline(level);
        out += ']';
    }

    void samplesAtAnyDepth(const std::vector<float>& samples)
    {
        out += '[';
        for (std::size_t i = 0; i < samples.size(); ++i)
        {
            if (i != 0)
                out += ',';
            newline(level + 1);
            number(samples[i]);
        }
        newline(level);
        out += ']';
    }

    std::string& out;
    // Number of open containers, not counting arrays written as empty; it sets the indentation.
    int level = 0;
    // True until the innermost open container has its first item; decides whether a comma is due.
    bool first = true;
};

// The calls must stay in byte order of the keys, here and in the functions below: nothing sorts
// them, and the library's dump does.
void writeChannelSettings(TextWriter& w, const Vantaform::AutomationChannelSettings& s)
{
    w.beginObject();
    w.key("end").value(s.end);
    w.key("loop").value(s.loop);
    w.key("mix").value(s.mix);
    w.key("ping").value(s.ping);
    w.key("play").value(s.play);
    w.key("reverse").value(s.reverse);
    w.key("speed").value(s.speed);
    w.key("start").value(s.start);
    w.key("trigger").value(s.trigger);
    w.endObject();
}

void writeControl(TextWriter& w, const SingleControl& c)
{
    w.beginObject();
    w.key("cc").value(c.cc);
    w.key("channel").value(c.channel);
    w.key("max").value(c.max);
    w.key("min").value(c.min);
    w.key("override_cc").value(c.override_cc);
    w.key("override_channel").value(c.override_channel);
    w.key("override_max").value(c.override_max);
    w.key("override_min").value(c.override_min);
    w.endObject();
}

// In byte order capitals come before small letters, so automation_X and automation_Y precede
// automation_end.
void writeScene(TextWriter& w, const Scene& s)
{
    const auto& d = s.automationData;
    w.beginObject();
    w.key("automationData").beginObject();
    w.key("automation_X").value(d.automation_X);
    w.key("automation_Y").value(d.automation_Y);
    w.key("automation_end").value(d.automation_end);
    w.key("automation_speed").value(d.automation_speed);
    w.key("automation_start").value(d.automation_start);
    w.key("enableMotionEnd").value(d.enableMotionEnd);
    w.key("enableMotionSpeed").value(d.enableMotionSpeed);
    w.key("enableMotionStart").value(d.enableMotionStart);
    w.key("recordMotionEnd").value(d.recordMotionEnd);
    w.key("recordMotionSpeed").value(d.recordMotionSpeed);
    w.key("recordMotionStart").value(d.recordMotionStart);
    writeChannelSettings(w.key("settings"), d.settings);
    writeChannelSettings(w.key("timingSettings"), d.timingSettings);
    w.key("useSceneAutomationSettings").value(d.useSceneAutomationSettings);
    // Closes automationData; the keys that follow belong to the scene itself.
    w.endObject();
    w.key("enableActionQuantize").value(s.enableActionQuantize);
    w.key("holdMode").value(s.holdMode);
    w.key("initialTempo").value(s.initialTempo);
    w.key("override_transitionTime").value(s.override_transitionTime);
    w.key("quantize").value(s.quantize);
    w.key("retrigger").value(s.retrigger);
    w.key("sceneEnableSelection").value(s.sceneEnableSelection);
    w.key("timeBaseTempo").value(s.timeBaseTempo);
    w.key("transitionTime").value(s.transitionTime);
    w.endObject();
}

// `entry.layer` and the scenes must not be null. The scenes come from the entry, not from the
// layer's own list, so the emptiness given to beginArray() and endArray() agrees with the loop.
void writeLayer(TextWriter& w, const ProjectLists::Entry& entry)
{
    const Layer& layer = *entry.layer;
    w.beginObject();
    w.key("commonChannel").value(layer.commonChannel);
    writeControl(w.key("hit"), layer.hit);
    w.key("hue").value(layer.hue);
    w.key("outputHit").value(layer.outputHit);
    w.key("outputX").value(layer.outputX);
    w.key("outputY").value(layer.outputY);
    w.key("override_commonChannel").value(layer.override_commonChannel);
    w.key("override_hue").value(layer.override_hue);
    w.key("scenes").beginArray(entry.scenes.empty());
    for (const auto& scene : entry.scenes)
    {
        w.element();
        writeScene(w, *scene);
    }
    w.endArray(entry.scenes.empty());
    writeControl(w.key("x"), layer.x);
    writeControl(w.key("y"), layer.y);
    w.endObject();
}

void writeTransform(TextWriter& w, const Transform& t)
{
    w.beginObject();
    w.key("automation_FlipX").value(t.automation_FlipX);
    w.key("automation_FlipY").value(t.automation_FlipY);
    w.key("automation_MoveX").value(t.automation_MoveX);
    w.key("automation_MoveY").value(t.automation_MoveY);
    w.key("automation_Rotate").value(t.automation_Rotate);
    w.key("automation_Scale").value(t.automation_Scale);
    w.key("flipX").value(t.flipX);
    w.key("flipY").value(t.flipY);
    w.key("keepCenter").value(t.keepCenter);
    w.key("mode").value(t.mode);
    w.key("motionClip").value(t.motionClip);
    w.key("motionMove").value(t.motionMove);
    w.key("motionRotate").value(t.motionRotate);
    w.key("motionScale").value(t.motionScale);
    w.key("moveX").value(t.moveX);
    w.key("moveY").value(t.moveY);
    w.key("rotate").value(t.rotate);
    w.key("scale").value(t.scale);
    w.endObject();
}

// The layers come from `lists`, while the other values are read from the session as it is now.
void writeSession(TextWriter& w, const Session& s, const ProjectLists& lists)
{
    w.beginObject();
    w.key("displayScenes").value(s.displayScenes);
    w.key("displayTiming").value(s.displayTiming);
    w.key("displayTransform").value(s.displayTransform);
    w.key("displayTransitions").value(s.displayTransitions);
    w.key("enableLayers").value(s.enableLayers);
    w.key("enableScenes").value(s.enableScenes);
    w.key("group").beginObject();
    w.key("layers").beginArray(lists.layers.empty());
    for (const auto& entry : lists.layers)
    {
        w.element();
        writeLayer(w, entry);
    }
    w.endArray(lists.layers.empty());
    w.endObject();
    w.key("mainViewLayout").value(s.mainViewLayout);
    w.key("overrideTransportTransition").value(s.overrideTransportTransition);
    // A key that is the start of another sorts before it, so the longer name comes second.
    w.key("overrideTransportTransitionTime").value(s.overrideTransportTransitionTime);
    w.key("sessionID").value(s.sessionID);
    w.key("singleControlSwitchScenes").value(s.singleControlSwitchScenes);
    writeTransform(w.key("transform"), s.transform);
    w.endObject();
}

// The size holds only for the moment of the lock; the recording may change before it is written.
std::size_t recordingSize(const FloatVectorValue& v)
{
    auto& recording = const_cast<FloatVectorValue&>(v);
    std::lock_guard<std::mutex> lock(recording.mutex);
    return recording.value.size();
}

// Room enough for the text in all but odd cases (a recording that grows meanwhile, long
// names): the string is then not copied as it grows. Room that is never written to is never
// touched either.
std::size_t estimatedSize(const DataModel& model, const ProjectLists& lists)
{
    // Indentation for 11 levels, comma and newline, and the longest number: 78 bytes. The deepest
    // samples are indented 10 levels.
    constexpr std::size_t perSample = 4 * 11 + 2 + maxNumberLength;
    std::size_t samples = 0;
    const auto& t = model.main.session.transform;
    for (const auto* v : { &t.automation_MoveX, &t.automation_MoveY, &t.automation_Rotate, &t.automation_Scale,
                           &t.automation_FlipX, &t.automation_FlipY })
        samples += recordingSize(*v);
    std::size_t scenes = 0;
    for (const auto& entry : lists.layers)
        for (const auto& scene : entry.scenes)
        {
            const auto& d = scene->automationData;
            for (const auto* v :
                 { &d.automation_X, &d.automation_Y, &d.automation_start, &d.automation_end, &d.automation_speed })
                samples += recordingSize(*v);
            ++scenes;
        }
    // One layer with two scenes and 10000 samples gives 16384 + 4096 + 16384 + 780000 = 816864
    // bytes. Too low a guess costs a reallocation, not a wrong text.
    return 16384 + lists.layers.size() * 4096 + scenes * 8192 + samples * perSample;
}

} // namespace

// True when there is a layer and all layers have the same number of scenes, at least one: 4 and 4
// pass, 4 and 3 or 0 and 0 do not.
bool ProjectLists::playable() const
{
    if (layers.empty())
        return false;
    const auto count = layers.front().scenes.size();
    for (const auto& entry : layers)
        if (entry.scenes.size() != count || count == 0)
            return false;
    return true;
}

// Null layers and scenes are left out and later ones move up, so positions here can differ from
// the model's. A layer without scenes stays, with an empty list.
ProjectLists snapshotProjectLists(const DataModel& model)
{
    ProjectLists lists;
    for (auto& layer : model.main.session.group.layers.copy())
    {
        if (layer == nullptr)
            continue;
        // `layer` is moved from here, so the scenes below are reached through the entry.
        ProjectLists::Entry entry { std::move(layer), {} };
        for (auto& scene : entry.layer->scenes.copy())
            if (scene != nullptr)
                entry.scenes.push_back(std::move(scene));
        lists.layers.push_back(std::move(entry));
    }
    return lists;
}

std::string projectToText(const DataModel& model)
{
    return projectToText(model, snapshotProjectLists(model));
}

// Taking the lists as an argument lets a caller test playable() on the very snapshot that is
// written.
std::string projectToText(const DataModel& model, const ProjectLists& lists)
{
    std::string out;
    out.reserve(estimatedSize(model, lists));
    // The writer keeps a reference to `out`, which must outlive it.
    TextWriter w(out);
    w.beginObject();
    w.key("main").beginObject();
    w.key("performer").beginObject();
    w.key("currentLayer").value(model.main.currentLayer);
    w.key("currentScene").value(model.main.currentScene);
    w.endObject();
    writeSession(w.key("session"), model.main.session, lists);
    w.endObject();
    // These values sit directly in the model; the setup object exists only in the text.
    w.key("setup").beginObject();
    w.key("controlFrequency").value(model.controlFrequency);
    w.key("layerControlSelection").value(model.layerControlSelection);
    w.key("layerEditSliderSelection").value(model.layerEditSliderSelection);
    w.key("localGroup").value(model.localGroup);
    w.key("midiOutput").value(model.midiOutput);
    w.endObject();
    w.endObject();
    // The text ends with the closing brace, without a final newline.
    return out;
}

} // namespace orvalund
