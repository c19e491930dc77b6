#pragma once

#include "framework/core/Values.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

namespace Vantaform
{

inline constexpr std::uint64_t automationStepDivider = 735;
inline constexpr std::uint64_t automationCapacity = 44100;

struct AutomationChannelSettings
{
    AtomicBoolValue play { false };
    AtomicFloatValue start { 0.0f };
    AtomicFloatValue end { 1.0f };
    AtomicFloatValue speed { 1.0f };
    AtomicBoolValue reverse { false };
    AtomicBoolValue ping { false };
    AtomicBoolValue trigger { false };
    AtomicFloatValue mix { 1.0f };
    AtomicBoolValue loop { true };
};

struct AutomationVisualisationData
{
    std::mutex mutex;
    std::array<std::pair<float, float>, 128> points {};
    AtomicBoolValue hasData { false };
};

// Records a value while its record switch is on and loops the recording back into the
// value while its play switch is on instead. Ticked once per processed sample.
class AutomationRecorder
{
public:
    AutomationRecorder(AtomicBoolValue& recordEnable, AtomicBoolValue& playEnable, AtomicFloatValue& value,
                       FloatVectorValue& data);

    void processTick();
    void _recordTick();
    void _playbackTick();

    AtomicBoolValue& recordEnable;
    AtomicBoolValue& playEnable;
    AtomicFloatValue& value;
    FloatVectorValue& data;
    std::atomic<bool> lastRecordEnable { false };
    const std::uint64_t stepDivider = automationStepDivider;
    std::atomic<std::uint64_t> tickCount { 0 };
    std::atomic<std::uint64_t> recordCount { 0 };
    std::atomic<std::uint64_t> playPosition { 0 };
    std::atomic<std::uint64_t> length { 0 };
    const std::uint64_t capacity = automationCapacity;
    ActionFunction action_recordEnable;
};

// The recording half alone; it keeps the recording's length for a player.
class AutomationRecorderOnly
{
public:
    AutomationRecorderOnly(AtomicBoolValue& recordEnable, AtomicFloatValue& value, FloatVectorValue& data);

    void processTick();

    AtomicBoolValue& recordEnable;
    AtomicFloatValue& value;
    FloatVectorValue& data;
    std::atomic<bool> lastRecordEnable { false };
    const std::uint64_t stepDivider = automationStepDivider;
    std::atomic<std::uint64_t> tickCount { 0 };
    std::atomic<std::uint64_t> recordCount { 0 };
    std::atomic<std::uint64_t> length { 0 };
    const std::uint64_t capacity = automationCapacity;
    ActionFunction action_recordEnable;
};

// Plays a recorder's recording into the recorder's value within a start/end window.
class ExtendedAutomationPlayer
{
public:
    ExtendedAutomationPlayer(AutomationRecorderOnly& recorder, AutomationChannelSettings& settings);

    void processTick();
    void processPlaybackPosition();

    AutomationRecorderOnly& recorder;
    AutomationChannelSettings& settings;
    std::atomic<float> position { 0.0f };
    std::atomic<std::uint64_t> tickCount { 0 };
    const std::uint64_t stepDivider = automationStepDivider;
    std::atomic<float> direction { 1.0f };
    // Whether a step has written a played value yet: until then the value is not the
    // recording's, and with an empty recording it never is.
    std::atomic<bool> hasPlayed { false };

private:
    std::atomic<bool> lastRecordEnable { false };

public:
    SubscribeActionFunction action_recordEnable;
    SubscribeWithoutUpdateToActionFunction action_retrigger;
    SubscribeWithoutUpdateToActionFunction action_updatePing;
    SubscribeWithoutUpdateToActionFunction action_updateReverse;

private:
    void _updateDirection();
};

} // namespace Vantaform
