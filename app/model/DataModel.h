#pragma once

// The project tree that the engine plays, the pages edit and the project text stores.
// Platform-neutral: the engine and its sanitizer tests build without JUCE.

#include "framework/core/Action.h"
#include "framework/core/AutomationRecorder.h"
#include "framework/core/Values.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvalund
{

using Vantaform::AtomicBoolValue;
using Vantaform::AtomicFloatValue;
using Vantaform::AtomicSizeTValue;
using Vantaform::BoolValue;
using Vantaform::FloatVectorValue;

// A text with the action its writer performs. The text is guarded because the host may
// ask for the project state on its own thread while the setup page writes the name.
struct StringValue
{
    explicit StringValue(std::string v = {}) : value(std::move(v)) {}

    std::string get() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return value;
    }
    void set(std::string v)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            value = std::move(v);
        }
        action.perform();
    }

    mutable std::mutex mutex;
    std::string value;
    Vantaform::Action action;
};

// A list of shared objects with its action and mutex. The action is performed by whoever
// changes the list; nothing here performs it.
template <typename T>
struct SharedList
{
    using Ptr = std::shared_ptr<T>;

    std::vector<Ptr> copy() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return value;
    }
    std::size_t size() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return value.size();
    }
    // Swaps a list built elsewhere in; the caller's vector receives the old one, so the old
    // objects are released outside the lock.
    void swapIn(std::vector<Ptr>& replacement)
    {
        std::lock_guard<std::mutex> lock(mutex);
        value.swap(replacement);
    }

    mutable std::mutex mutex;
    std::vector<Ptr> value;
    Vantaform::Action action;
};

// MIDI settings of one output: four 8-bit values sharing one action.
struct BaseSingleControl
{
    BaseSingleControl(std::uint8_t channel_, std::uint8_t cc_, std::uint8_t min_, std::uint8_t max_)
        : channel(channel_),
          cc(cc_),
          min(min_),
          max(max_)
    {
    }

    std::atomic<std::uint8_t> channel;
    std::atomic<std::uint8_t> cc;
    std::atomic<std::uint8_t> min;
    std::atomic<std::uint8_t> max;
    Vantaform::Action action;
};

struct SingleControl : BaseSingleControl
{
    explicit SingleControl(std::uint8_t cc_) : BaseSingleControl(1, cc_, 0, 127) {}

    AtomicBoolValue override_channel { false };
    AtomicBoolValue override_cc { false };
    AtomicBoolValue override_min { false };
    AtomicBoolValue override_max { false };
};

// The performer's run-time values; never stored.
struct Controls
{
    AtomicFloatValue touchX { 0.0f };
    AtomicFloatValue touchY { 0.0f };
    AtomicFloatValue touchHit { 0.0f };
    AtomicSizeTValue holdMode { 0 };
    AtomicBoolValue toggle { false };
    AtomicBoolValue trigger { false };
    AtomicBoolValue reverse { false };
    AtomicBoolValue ping { false };
    AtomicFloatValue start { 0.0f };
    AtomicFloatValue end { 0.0f };
    AtomicFloatValue speed { 0.0f };
};

struct AutomationData
{
    Vantaform::AutomationChannelSettings settings;
    FloatVectorValue automation_X;
    FloatVectorValue automation_Y;
    AtomicBoolValue enableMotionStart { false };
    AtomicBoolValue enableMotionEnd { false };
    AtomicBoolValue enableMotionSpeed { false };
    FloatVectorValue automation_start;
    FloatVectorValue automation_end;
    FloatVectorValue automation_speed;
    AtomicBoolValue recordMotionStart { false };
    AtomicBoolValue recordMotionEnd { false };
    AtomicBoolValue recordMotionSpeed { false };
    Vantaform::AutomationChannelSettings timingSettings;
    AtomicBoolValue useSceneAutomationSettings { true };
};

enum class TransitionState : std::uint64_t
{
    off = 0,
    fadeIn = 1,
    on = 2,
    fadeOut = 3,
    initialized = 4
};

struct Scene
{
    Scene() = default;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    AtomicBoolValue retrigger { true };
    AtomicBoolValue toggle { false };
    AtomicSizeTValue sceneEnableSelection { 0 };
    AtomicFloatValue transitionTime { 0.0f };
    AtomicBoolValue override_transitionTime { false };
    AutomationData automationData;
    AtomicSizeTValue holdMode { 0 };
    AtomicBoolValue enableActionQuantize { false };
    AtomicFloatValue quantize { 1.0f };
    AtomicSizeTValue transitionState { static_cast<std::uint64_t>(TransitionState::initialized) };
    AtomicFloatValue transitionProgress { 0.0f };
    AtomicFloatValue initialTempo { 120.0f };
    AtomicBoolValue timeBaseTempo { false };
    AtomicBoolValue recordStart { false };
    AtomicBoolValue recordEnd { false };
    AtomicBoolValue recordSpeed { false };
    AtomicBoolValue playStart { false };
    AtomicBoolValue playEnd { false };
    AtomicBoolValue playSpeed { false };
    AtomicFloatValue baseSpeed { 1.0f };
};

struct Layer
{
    Layer();
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    AtomicFloatValue outputX { 0.0f };
    AtomicFloatValue outputY { 0.0f };
    AtomicFloatValue outputHit { 0.0f };
    AtomicFloatValue mixX { 0.0f };
    AtomicFloatValue mixY { 0.0f };
    AtomicFloatValue hue { 0.0f };
    AtomicBoolValue override_hue { false };
    SingleControl x { 21 };
    SingleControl y { 22 };
    SingleControl hit { 23 };
    AtomicBoolValue commonChannel { true };
    AtomicBoolValue override_commonChannel { false };
    // Index 0 is the main scene.
    SharedList<Scene> scenes;
    // Scenes fading in, on or fading out.
    SharedList<Scene> activeScenes;
};

struct Transform
{
    Transform();
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    AtomicSizeTValue mode { 0 };
    AtomicBoolValue motionMove { false };
    AtomicBoolValue motionRotate { false };
    AtomicBoolValue motionScale { false };
    AtomicBoolValue motionClip { false };
    AtomicBoolValue keepCenter { false };
    AtomicFloatValue moveX { 0.0f };
    AtomicFloatValue moveY { 0.0f };
    AtomicFloatValue rotate { 0.0f };
    AtomicFloatValue scale { 0.0f };
    AtomicFloatValue flipX { 1.0f };
    AtomicFloatValue flipY { 1.0f };
    AtomicFloatValue centerX { 0.5f };
    AtomicFloatValue centerY { 0.5f };
    FloatVectorValue automation_MoveX;
    FloatVectorValue automation_MoveY;
    FloatVectorValue automation_Rotate;
    FloatVectorValue automation_Scale;
    FloatVectorValue automation_FlipX;
    FloatVectorValue automation_FlipY;

    // Affine matrix; only the first six entries are used.
    std::array<double, 9> matrix { 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0 };
    mutable std::mutex matrixMutex;

    void updateMatrix();
    // The six used entries, read as one consistent set.
    std::array<double, 6> getMatrix() const;

    // Declared last: it must leave the six values' actions before they are destroyed.
    Vantaform::ActionFunction update_matrix;
};

// Factor of the scale setting: -1 gives 0, 0 gives 1, 1 and above give 4.
float transformScaleFactor(float scale);

struct Group
{
    // Index 0 is the main layer.
    SharedList<Layer> layers;
};

struct Session
{
    Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    StringValue sessionID { "default" };
    Group group;
    AtomicBoolValue enableScenes { false };
    AtomicBoolValue enableLayers { false };
    Transform transform;
    AtomicBoolValue displayTiming { false };
    AtomicBoolValue displayScenes { false };
    AtomicBoolValue displayTransitions { false };
    AtomicBoolValue displayTransform { false };
    AtomicBoolValue singleControlSwitchScenes { false };
    AtomicFloatValue tempo { 120.0f };
    AtomicBoolValue useHostTempo { false };
    AtomicFloatValue overrideTransportTransitionTime { 0.0f };
    AtomicBoolValue overrideTransportTransition { false };
    AtomicSizeTValue mainViewLayout { 0 };
    AtomicSizeTValue gotoScene { 0 };
};

struct Main
{
    Main() = default;
    Main(const Main&) = delete;
    Main& operator=(const Main&) = delete;

    Session session;
    Controls controls;
    AtomicBoolValue recording { false };
    AtomicBoolValue hasActiveTransition { false };
    AtomicSizeTValue currentScene { 0 };
    AtomicSizeTValue currentLayer { 0 };

    // Scene count of the main layer; 0 when there is no layer.
    std::size_t getScenesCount() const;

    // The current layer and scene. Both pull an index that is out of range back into range
    // (silently, and only when it must change) and never throw: with an empty list they
    // return nullptr. Safe on the processing thread: they lock, but do not allocate.
    std::shared_ptr<Layer> getCurrentLayerPtr();
    std::shared_ptr<Scene> getCurrentScenePtr();
};

// Lets work posted to another thread learn whether its model still exists: the model's
// destructor clears `alive` under `mutex`, and such work holds `mutex` while it uses the model.
struct DataModelLifetime
{
    std::mutex mutex;
    bool alive = true;
    // A save of this model is posted, or running.
    std::atomic<bool> savePosted { false };
    // Asked for while one was posted or running: another one follows it.
    std::atomic<bool> saveAgain { false };
};

struct DataModel
{
    DataModel() = default;
    ~DataModel();
    DataModel(const DataModel&) = delete;
    DataModel& operator=(const DataModel&) = delete;

    BoolValue isStandalone { false };
    AtomicFloatValue hostTempo { 0.0f };
    AtomicSizeTValue localGroup { 0 };
    StringValue midiOutput { "orvalund-ff" };
    AtomicSizeTValue controlFrequency { 200 };
    AtomicSizeTValue layerControlSelection { 0 };
    AtomicSizeTValue layerEditSliderSelection { 0 };
    Main main;

    std::shared_ptr<DataModelLifetime> lifetime = std::make_shared<DataModelLifetime>();
};

} // namespace orvalund
