// Reading a project text without a document tree. The scanner reports the text value by value;
// the outline keeps only what a reader looks up: scalars and strings under known keys, each
// recording straight as floats (its size counted ahead, so it is allocated once), and each
// element of a `layers` or `scenes` list turned into a new layer or scene as soon as it closes.
// Everything else is checked for its syntax and dropped. The readers then walk the outline in
// the same key order as over a document, so a broken text fails with the same error as before.

#include "app/model/DataModelJSON.h"
#include "app/model/ProjectReaders.h"
#include "app/model/ProjectTextScanner.h"

#include <cmath>
#include <string>
#include <utility>

namespace orvalund
{

namespace
{
using reading::json;

// What a known key holds.
enum class Shape : std::uint8_t
{
    scalar,    // a boolean or number
    text,      // a string
    recording, // an array of samples
    object,
    layers, // an array of layer objects
    scenes  // an array of scene objects
};

struct Schema;

struct Field
{
    std::string_view name;
    Shape shape;
    const Schema* schema = nullptr; // for an object: its keys
};

struct Schema
{
    const Field* first;
    const Field* last;

    const Field* find(std::string_view name) const
    {
        for (const Field* f = first; f != last; ++f)
            if (f->name == name)
                return f;
        return nullptr;
    }
};

template <std::size_t N>
constexpr Schema schemaOf(const Field (&fields)[N])
{
    return Schema { fields, fields + N };
}

constexpr Shape S = Shape::scalar;

extern const Schema channelSchema, controlSchema, automationDataSchema, sceneSchema, layerSchema, transformSchema,
    groupSchema, sessionSchema, performerSchema, mainSchema, setupSchema, rootSchema;

constexpr Field channelFields[] = { { "play", S }, { "start", S },   { "end", S }, { "speed", S }, { "reverse", S },
                                    { "ping", S }, { "trigger", S }, { "mix", S }, { "loop", S } };
constexpr Field controlFields[] = {
    { "channel", S },          { "cc", S },          { "min", S },          { "max", S },
    { "override_channel", S }, { "override_cc", S }, { "override_min", S }, { "override_max", S }
};
constexpr Field automationDataFields[] = {
    { "settings", Shape::object, &channelSchema },
    { "automation_X", Shape::recording },
    { "automation_Y", Shape::recording },
    { "enableMotionStart", S },
    { "enableMotionEnd", S },
    { "enableMotionSpeed", S },
    { "automation_start", Shape::recording },
    { "automation_end", Shape::recording },
    { "automation_speed", Shape::recording },
    { "recordMotionStart", S },
    { "recordMotionEnd", S },
    { "recordMotionSpeed", S },
    { "timingSettings", Shape::object, &channelSchema },
    { "useSceneAutomationSettings", S },
};
constexpr Field sceneFields[] = {
    { "retrigger", S },
    { "transitionTime", S },
    { "override_transitionTime", S },
    { "automationData", Shape::object, &automationDataSchema },
    { "holdMode", S },
    { "sceneEnableSelection", S },
    { "enableActionQuantize", S },
    { "quantize", S },
    { "initialTempo", S },
    { "timeBaseTempo", S },
};
constexpr Field layerFields[] = {
    { "outputX", S },
    { "outputY", S },
    { "outputHit", S },
    { "hue", S },
    { "override_hue", S },
    { "x", Shape::object, &controlSchema },
    { "y", Shape::object, &controlSchema },
    { "hit", Shape::object, &controlSchema },
    { "commonChannel", S },
    { "override_commonChannel", S },
    { "scenes", Shape::scenes },
};
constexpr Field transformFields[] = {
    { "mode", S },
    { "motionMove", S },
    { "motionRotate", S },
    { "motionScale", S },
    { "motionClip", S },
    { "moveX", S },
    { "moveY", S },
    { "rotate", S },
    { "scale", S },
    { "flipX", S },
    { "flipY", S },
    { "automation_MoveX", Shape::recording },
    { "automation_MoveY", Shape::recording },
    { "automation_Rotate", Shape::recording },
    { "automation_Scale", Shape::recording },
    { "automation_FlipX", Shape::recording },
    { "automation_FlipY", Shape::recording },
    { "keepCenter", S },
};
constexpr Field groupFields[] = { { "layers", Shape::layers } };
constexpr Field sessionFields[] = {
    { "sessionID", Shape::text },
    { "group", Shape::object, &groupSchema },
    { "enableScenes", S },
    { "enableLayers", S },
    { "displayTiming", S },
    { "displayScenes", S },
    { "displayTransitions", S },
    { "singleControlSwitchScenes", S },
    { "displayTransform", S },
    { "transform", Shape::object, &transformSchema },
    { "overrideTransportTransition", S },
    { "overrideTransportTransitionTime", S },
    { "mainViewLayout", S },
};
constexpr Field performerFields[] = { { "currentScene", S }, { "currentLayer", S } };
constexpr Field mainFields[] = { { "session", Shape::object, &sessionSchema },
                                 { "performer", Shape::object, &performerSchema } };
constexpr Field setupFields[] = { { "localGroup", S },
                                  { "midiOutput", Shape::text },
                                  { "controlFrequency", S },
                                  { "layerControlSelection", S },
                                  { "layerEditSliderSelection", S } };
constexpr Field rootFields[] = { { "main", Shape::object, &mainSchema }, { "setup", Shape::object, &setupSchema } };

constexpr Schema channelSchema = schemaOf(channelFields);
constexpr Schema controlSchema = schemaOf(controlFields);
constexpr Schema automationDataSchema = schemaOf(automationDataFields);
constexpr Schema sceneSchema = schemaOf(sceneFields);
constexpr Schema layerSchema = schemaOf(layerFields);
constexpr Schema transformSchema = schemaOf(transformFields);
constexpr Schema groupSchema = schemaOf(groupFields);
constexpr Schema sessionSchema = schemaOf(sessionFields);
constexpr Schema performerSchema = schemaOf(performerFields);
constexpr Schema mainSchema = schemaOf(mainFields);
constexpr Schema setupSchema = schemaOf(setupFields);
constexpr Schema rootSchema = schemaOf(rootFields);

// One value of the outline. `value` holds a scalar or string as read; for anything else an
// empty value of the kind that was found, whose type is all the readers ask of it.
// The check's finding is the JSON library's destructor, which may allocate to take nested values
// apart; nothing of ours throws there.
struct Node // NOLINT(bugprone-exception-escape)
{
    const Field* field = nullptr; // the key it was found under
    json value;
    std::vector<Node> children; // an object's known keys, the last occurrence of each
    std::vector<float> samples; // a recording
    bool failed = false;        // a recording or list: an element could not be read
    std::vector<std::shared_ptr<Layer>> layers;
    std::vector<std::shared_ptr<Scene>> scenes;

    Node* find(std::string_view name)
    {
        for (auto& child : children)
            if (child.field->name == name)
                return &child;
        return nullptr;
    }

    // The child for a key that has just been read: a key that appears again replaces what it
    // held, as in the library's document.
    Node& childFor(const Field* f)
    {
        for (auto& child : children)
            if (child.field == f)
            {
                child = Node {};
                child.field = f;
                return child;
            }
        children.emplace_back();
        children.back().field = f;
        return children.back();
    }
};

// The outline as a form of the readers. In the checking pass (`live` false) recordings and
// lists are only checked; in the storing pass they are moved into the model.
struct NodeRef
{
    Node* node;
    bool live;
};

bool isObject(const NodeRef& r)
{
    return r.node->value.is_object();
}

const json& valueOf(const NodeRef& r)
{
    return r.node->value;
}

NodeRef at(const NodeRef& r, const char* key)
{
    const json& v = r.node->value;
    if (!v.is_object())
        throw json::type_error::create(304, std::string("cannot use at() with ") + v.type_name(), &v);
    Node* child = r.node->find(key);
    if (child == nullptr)
        throw json::out_of_range::create(403, std::string("key '") + key + "' not found", &v);
    return { child, r.live };
}

bool has(const NodeRef& r, const char* key)
{
    return isObject(r) && r.node->find(key) != nullptr;
}

NodeRef item(const NodeRef& r, const char* key)
{
    return { r.node->find(key), r.live };
}

void readRecording(const NodeRef& r, FloatVectorValue& v)
{
    if (!r.node->value.is_array() || r.node->failed)
        throw Vantaform::PlainException();
    if (r.live)
        v.set(std::move(r.node->samples));
}

std::vector<std::shared_ptr<Scene>> readSceneList(const NodeRef& r)
{
    if (!r.node->value.is_array())
        reading::throwTypeError(r.node->value, "array");
    if (r.node->failed)
        throw Vantaform::PlainException();
    return std::move(r.node->scenes);
}

// Builds the outline from the scanner's or the library's reports.
class OutlineBuilder
{
public:
    explicit OutlineBuilder(Node& outline) : root(outline) {}

    bool beginObject() { return begin(json::value_t::object); }
    bool beginArray() { return begin(json::value_t::array); }

    void endObject()
    {
        const Frame frame = stack.back();
        stack.pop_back();
        if (frame.element)
            closeElement(frame);
    }

    void endArray() { stack.pop_back(); }

    bool wantsElementCount() const { return stack.back().shape == Shape::recording; }
    void expectElements(std::size_t count) { stack.back().node->samples.reserve(count); }

    void key(std::string_view k) { stack.back().pending = stack.back().schema->find(k); }

    bool wantsString() const
    {
        if (stack.empty())
            return false;
        const Frame& top = stack.back();
        return top.shape == Shape::object && top.pending != nullptr && top.pending->shape == Shape::text;
    }

    void string(std::string_view s)
    {
        if (Node* node = scalarSlot())
            node->value = wantsString() ? json(std::string(s)) : json(json::value_t::string);
    }
    void boolean(bool b)
    {
        if (Node* node = scalarSlot())
            node->value = b;
    }
    void null()
    {
        if (Node* node = scalarSlot())
            node->value = nullptr;
    }
    void integer(std::int64_t v) { number(static_cast<double>(v), v); }
    void unsignedInteger(std::uint64_t v) { number(static_cast<double>(v), v); }
    void floating(double v) { number(v, v); }

private:
    struct Frame
    {
        Node* node;
        Shape shape;                    // object, recording, layers or scenes
        const Schema* schema = nullptr; // an object's keys
        const Field* pending = nullptr; // an object's key just read; null when unknown
        bool element = false;           // an element of a `layers` or `scenes` list
    };

    Frame* top() { return stack.empty() ? nullptr : &stack.back(); }

    // Where a scalar or string goes: the root, or the node of a known key. The value of an
    // unknown key is dropped; a list's element that is no object fails the list; in a
    // recording anything but a number fails the recording.
    Node* scalarSlot()
    {
        Frame* f = top();
        if (f == nullptr)
            return &root;
        switch (f->shape)
        {
            case Shape::object: return f->pending != nullptr ? &f->node->childFor(f->pending) : nullptr;
            case Shape::recording: failRecording(*f->node); return nullptr;
            default: failList(*f->node); return nullptr;
        }
    }

    template <typename Number>
    void number(double d, Number value)
    {
        Frame* f = top();
        if (f == nullptr || f->shape != Shape::recording)
        {
            if (Node* node = scalarSlot())
                node->value = value;
            return;
        }
        Node& node = *f->node;
        if (node.failed)
            return;
        // As a recording's reader converts a number: it must fit a float.
        const auto sample = static_cast<float>(d);
        if (!std::isfinite(d) || !std::isfinite(sample))
        {
            failRecording(node);
            return;
        }
        node.samples.push_back(sample);
    }

    static void failRecording(Node& node)
    {
        node.failed = true;
        std::vector<float>().swap(node.samples);
    }

    static void failList(Node& node)
    {
        node.failed = true;
        std::vector<std::shared_ptr<Layer>>().swap(node.layers);
        std::vector<std::shared_ptr<Scene>>().swap(node.scenes);
    }

    bool begin(json::value_t kind)
    {
        Frame* f = top();
        if (f == nullptr)
        {
            root.value = json(kind);
            if (kind != json::value_t::object)
                return false;
            stack.push_back({ &root, Shape::object, &rootSchema });
            return true;
        }

        switch (f->shape)
        {
            case Shape::object:
            {
                if (f->pending == nullptr)
                    return false;
                const Field* field = f->pending;
                Node& node = f->node->childFor(field);
                node.value = json(kind);
                if (kind == json::value_t::object && field->shape == Shape::object)
                {
                    stack.push_back({ &node, Shape::object, field->schema });
                    return true;
                }
                if (kind == json::value_t::array && (field->shape == Shape::recording ||
                                                     field->shape == Shape::layers || field->shape == Shape::scenes))
                {
                    stack.push_back({ &node, field->shape });
                    return true;
                }
                return false;
            }
            case Shape::layers:
            case Shape::scenes:
            {
                Node& list = *f->node;
                if (list.failed)
                    return false;
                if (kind != json::value_t::object)
                {
                    failList(list);
                    return false;
                }
                const bool layer = f->shape == Shape::layers;
                Node& element = layer ? layerElement : sceneElement;
                element = Node {};
                element.value = json(kind);
                stack.push_back({ &element, Shape::object, layer ? &layerSchema : &sceneSchema, nullptr, true });
                return true;
            }
            default: // no sample is a container
                failRecording(*f->node);
                return false;
        }
    }

    // A list element is read into a new layer or scene as soon as it closes; the list holds
    // the result, or is failed without detail.
    void closeElement(const Frame& frame)
    {
        Node& list = *stack.back().node;
        const bool layer = frame.node == &layerElement;
        try
        {
            if (layer)
            {
                auto item = std::make_shared<Layer>();
                reading::readLayer(NodeRef { frame.node, true }, *item);
                list.layers.push_back(std::move(item));
            }
            else
            {
                auto item = std::make_shared<Scene>();
                reading::readScene(NodeRef { frame.node, true }, *item);
                list.scenes.push_back(std::move(item));
            }
        }
        catch (...)
        {
            failList(list);
        }
        *frame.node = Node {};
    }

    Node& root;
    std::vector<Frame> stack;
    // Only one layer and one scene are read at a time: scenes sit inside layers, lists inside
    // nothing else.
    Node layerElement;
    Node sceneElement;
};

// ---- the readers of the whole project, over the outline ----

void readTransform(const NodeRef& j, Transform& t)
{
    using reading::read;
    read(at(j, "mode"), t.mode);
    read(at(j, "motionMove"), t.motionMove);
    read(at(j, "motionRotate"), t.motionRotate);
    read(at(j, "motionScale"), t.motionScale);
    read(at(j, "motionClip"), t.motionClip);
    read(at(j, "moveX"), t.moveX);
    read(at(j, "moveY"), t.moveY);
    read(at(j, "rotate"), t.rotate);
    read(at(j, "scale"), t.scale);
    read(at(j, "flipX"), t.flipX);
    read(at(j, "flipY"), t.flipY);
    read(at(j, "automation_MoveX"), t.automation_MoveX);
    read(at(j, "automation_MoveY"), t.automation_MoveY);
    read(at(j, "automation_Rotate"), t.automation_Rotate);
    read(at(j, "automation_Scale"), t.automation_Scale);
    read(at(j, "automation_FlipX"), t.automation_FlipX);
    read(at(j, "automation_FlipY"), t.automation_FlipY);
    reading::readOptional(j, "keepCenter", t.keepCenter);
}

void readSession(const NodeRef& j, Session& s)
{
    using reading::read;
    using reading::readOptional;
    reading::readString(valueOf(at(j, "sessionID")), s.sessionID);

    if (has(j, "group"))
    {
        const NodeRef group = item(j, "group");
        if (has(group, "layers"))
        {
            const NodeRef list = item(group, "layers");
            if (!list.node->value.is_array())
                reading::throwTypeError(list.node->value, "array");
            if (list.node->failed)
                throw Vantaform::PlainException();
            reading::checkPlayable(list.node->layers);
            // Built while the text was read; the old layers are released after the lock.
            if (j.live)
                s.group.layers.swapIn(list.node->layers);
        }
    }

    read(at(j, "enableScenes"), s.enableScenes);
    read(at(j, "enableLayers"), s.enableLayers);
    if (readOptional(j, "displayTiming", s.displayTiming))
    {
        read(at(j, "displayScenes"), s.displayScenes);
        read(at(j, "displayTransitions"), s.displayTransitions);
        read(at(j, "singleControlSwitchScenes"), s.singleControlSwitchScenes);
    }
    readOptional(j, "displayTransform", s.displayTransform);
    if (has(j, "transform"))
        readTransform(item(j, "transform"), s.transform);
    if (readOptional(j, "overrideTransportTransition", s.overrideTransportTransition))
        read(at(j, "overrideTransportTransitionTime"), s.overrideTransportTransitionTime);
    readOptional(j, "mainViewLayout", s.mainViewLayout);
}

void readDataModel(const NodeRef& j, DataModel& model)
{
    using reading::read;
    const NodeRef main = at(j, "main");
    readSession(at(main, "session"), model.main.session);
    const NodeRef performer = at(main, "performer");
    // Stored as read; the getters pull them into range on use.
    read(at(performer, "currentScene"), model.main.currentScene);
    read(at(performer, "currentLayer"), model.main.currentLayer);

    const NodeRef setup = at(j, "setup");
    read(at(setup, "localGroup"), model.localGroup);
    reading::readString(valueOf(at(setup, "midiOutput")), model.midiOutput);
    read(at(setup, "controlFrequency"), model.controlFrequency);
    read(at(setup, "layerControlSelection"), model.layerControlSelection);
    read(at(setup, "layerEditSliderSelection"), model.layerEditSliderSelection);
}

// The outline of a text; raises the library's parse error for a text that is no JSON.
void outline(std::string_view text, Node& root)
{
    OutlineBuilder builder(root);
    ProjectTextScanner<OutlineBuilder>(text, builder).run();
}

} // namespace

void readProjectText(std::string_view text, DataModel& model)
{
    Node root;
    outline(text, root);
    {
        // Every failure shows here, before the model is touched.
        DataModel scratch;
        readDataModel(NodeRef { &root, false }, scratch);
    }
    readDataModel(NodeRef { &root, true }, model);
}

void resetProjectToDefaults(DataModel& model)
{
    std::string text;
    {
        const DataModel fresh;
        text = projectToText(fresh);
    }
    readProjectText(text, model);
}

} // namespace orvalund
