/*
 * Records a changing value into a list of floats and plays the list back into the same value. The
 * processTick() methods count their calls and act on each `stepDivider`-th one, which appends a
 * smoothed entry or writes one back and performs the value's action. Handlers on the record switch
 * reset counters and lengths when it changes, also when a full recording switches itself off.
 * AutomationRecorder does both halves; ExtendedAutomationPlayer plays what an
 * AutomationRecorderOnly holds, with window, speed, direction and mix. `data.mutex` guards the
 * list and is released before actions are performed.
 */
#include "framework/core/AutomationRecorder.h"

namespace Vantaform
{

namespace
{
// One smoothing step: the first value as it is, later ones averaged with the last stored.
void appendSmoothed(FloatVectorValue& data, const AtomicFloatValue& value)
{
    std::lock_guard<std::mutex> lock(data.mutex);
    const double v = value.value.load();
    // The inputs 1, 0, 0 are stored as 1, 0.5, 0.25. On an empty list p equals v, which leaves the
    // first value unchanged.
    const double p = data.value.empty() ? v : static_cast<double>(data.value.back());
    data.value.push_back(static_cast<float>(0.5 * v + 0.5 * p));
}

void startRecording(FloatVectorValue& data, std::uint64_t capacity)
{
    std::lock_guard<std::mutex> lock(data.mutex);
    data.value.clear();
    // Reserving the full capacity up front keeps appendSmoothed() from reallocating in the middle
    // of a recording.
    data.value.reserve(capacity);
}

void reserveFor(FloatVectorValue& data, std::uint64_t capacity)
{
    std::lock_guard<std::mutex> lock(data.mutex);
    data.value.reserve(capacity);
}

std::uint64_t sizeOf(FloatVectorValue& data)
{
    std::lock_guard<std::mutex> lock(data.mutex);
    return data.value.size();
}

// Only the thread that ticks a recorder or player touches its counter, so the count is a
// plain load and store (relaxed: nothing else is ordered by it), not a locked increment.
bool countStep(std::atomic<std::uint64_t>& tickCount, std::uint64_t divider)
{
    const std::uint64_t count = tickCount.load(std::memory_order_relaxed) + 1;
    // With a divider of 735, calls 1 to 734 return false; the 735th returns true and puts the
    // count back to 0.
    const bool step = count == divider;
    tickCount.store(step ? 0 : count, std::memory_order_relaxed);
    return step;
}
} // namespace

AutomationRecorder::AutomationRecorder(AtomicBoolValue& rec, AtomicBoolValue& play, AtomicFloatValue& v,
                                       FloatVectorValue& d)
    : recordEnable(rec),
      playEnable(play),
      value(v),
      data(d),
      action_recordEnable([this] {
          // The first call at subscription can overlap a perform on another thread: only one
          // of them makes the change.
          const bool on = recordEnable.value.load();
          // exchange returns the previous state, so performing the action again with the switch
          // still on does not clear the recording under way.
          if (lastRecordEnable.exchange(on) == on)
              return;
          if (on)
          {
              length.store(0);
              recordCount.store(0);
              startRecording(data, capacity);
          }
          else
          {
              length.store(recordCount.load());
              playPosition.store(0);
          }
      })
{
    // Subscribing calls the handler at once, so a switch that is already on clears the data here.
    // The length is read afterwards and agrees with what is left.
    action_recordEnable.subscribeTo(recordEnable.action);
    length.store(sizeOf(data));
    reserveFor(data, capacity);
}

void AutomationRecorder::processTick()
{
    if (!countStep(tickCount, stepDivider))
        return;
    // Recording wins when both switches are on.
    if (recordEnable.value.load())
        _recordTick();
    else if (playEnable.value.load())
        _playbackTick();
}

void AutomationRecorder::_recordTick()
{
    const auto count = recordCount.fetch_add(1) + 1;
    appendSmoothed(data, value);
    if (count >= capacity)
    {
        // The store by itself notifies nobody. Performing the action runs the handler above, which
        // takes the length from recordCount, and tells the switch's other subscribers that
        // recording has ended.
        recordEnable.value.store(false);
        recordEnable.action.perform();
    }
}

void AutomationRecorder::_playbackTick()
{
    {
        std::lock_guard<std::mutex> lock(data.mutex);
        const std::uint64_t n = data.value.size();
        length.store(n);
        if (n == 0)
            return;
        // The list may have become shorter than the position reached earlier, so the position is
        // checked before it is used as an index.
        if (playPosition.load() >= n)
            playPosition.store(0);
        value.value.exchange(data.value[playPosition.load()]);
    }
    // Performed outside the lock, so a subscriber may lock data.mutex itself.
    value.action.perform();
    // With three entries the positions are 0, 1 and 2; the next add gives 3, which equals the
    // length, and playback begins again at 0.
    if (playPosition.fetch_add(1) + 1 == length.load())
        playPosition.store(0);
}

AutomationRecorderOnly::AutomationRecorderOnly(AtomicBoolValue& rec, AtomicFloatValue& v, FloatVectorValue& d)
    : recordEnable(rec),
      value(v),
      data(d),
      action_recordEnable([this] {
          // The first call at subscription can overlap a perform on another thread: only one
          // of them makes the change.
          const bool on = recordEnable.value.load();
          // Only a real change of the switch gets past this line. There is no play position to
          // reset here, as the player keeps its own.
          if (lastRecordEnable.exchange(on) == on)
              return;
          if (on)
          {
              length.store(0);
              recordCount.store(0);
              startRecording(data, capacity);
          }
          else
          {
              length.store(recordCount.load());
          }
      })
{
    action_recordEnable.subscribeTo(recordEnable.action);
    length.store(sizeOf(data));
    reserveFor(data, capacity);
}

void AutomationRecorderOnly::processTick()
{
    if (!countStep(tickCount, stepDivider))
        return;
    // Ticks are counted while the switch is off too, so the first entry comes between 1 and 735
    // ticks after it goes on.
    if (!recordEnable.value.load())
        return;
    const auto count = recordCount.fetch_add(1) + 1;
    appendSmoothed(data, value);
    if (count >= capacity)
    {
        recordEnable.value.store(false);
        recordEnable.action.perform();
    }
}

// The member order matters: lastRecordEnable takes the switch's present state before
// action_recordEnable subscribes and calls its handler, so construction is not mistaken for the
// end of a recording. The other three subscribe without that first call and leave position and
// direction at their defaults.
ExtendedAutomationPlayer::ExtendedAutomationPlayer(AutomationRecorderOnly& r, AutomationChannelSettings& s)
    : recorder(r),
      settings(s),
      lastRecordEnable(r.recordEnable.value.load()),
      action_recordEnable(recorder.recordEnable.action,
                          [this] {
                              const bool on = recorder.recordEnable.value.load();
                              // Acts on the change from on to off alone. perform() calls the
                              // latest subscriber first, so this can run before the recorder's own
                              // handler and therefore stores the length itself.
                              if (lastRecordEnable.exchange(on) && !on)
                              {
                                  recorder.length.store(recorder.recordCount.load());
                                  position.store(0.0f);
                              }
                          }),
      action_retrigger(settings.trigger.action,
                       [this] {
                           const bool reverse = settings.reverse.value.load();
                           const float edge = reverse ? settings.end.value.load() : settings.start.value.load();
                           // Reverse playback enters the window at its end: with end 0.75 and 400
                           // entries the position becomes 300.
                           position.store(edge * static_cast<float>(recorder.length.load()));
                           _updateDirection();
                       }),
      action_updatePing(settings.ping.action, [this] { _updateDirection(); }),
      action_updateReverse(settings.reverse.action, [this] { _updateDirection(); })
{
}

void ExtendedAutomationPlayer::_updateDirection()
{
    // In ping mode the direction is turned by processPlaybackPosition() at the window's edges, so
    // it is not overwritten here.
    if (!settings.ping.value.load())
        direction.store(settings.reverse.value.load() ? -1.0f : 1.0f);
}

void ExtendedAutomationPlayer::processTick()
{
    if (!countStep(tickCount, stepDivider))
        return;
    if (recorder.recordEnable.value.load() || !settings.play.value.load())
        return;

    // The length, the played value, the direction and the position are each read for
    // themselves alone; no reader concludes anything about one of them from another, so they
    // need no total order among themselves: release stores rather than locked exchanges. One
    // lock covers the length and the sample, so the recording cannot change in between.
    auto& data = recorder.data;
    auto& value = recorder.value.value;
    const float mix = settings.mix.value.load();
    {
        std::lock_guard<std::mutex> lock(data.mutex);
        const std::uint64_t size = data.value.size();
        recorder.length.store(size, std::memory_order_release);
        if (size == 0)
            return;
        // A mix above 0.99 replaces the value, which is zeroed before the sum. A lower one adds to
        // it: value 0.2, mix 0.5 and sample 0.4 give 0.4.
        if (static_cast<double>(mix) > 0.99)
            value.store(0.0f, std::memory_order_release);
        const std::uint64_t index = saturatingFloatToIndex(position.load());
        // The index is capped at the last entry. A reverse trigger with end 1.0 and 100 entries
        // sets position 100, which reads entry 99.
        const float sample = data.value[index > size - 1 ? size - 1 : index];
        value.store(mix * sample + value.load(), std::memory_order_release);
    }
    hasPlayed.store(true, std::memory_order_relaxed);
    recorder.value.action.perform();

    if (!settings.ping.value.load() && settings.reverse.value.load())
        direction.store(-1.0f, std::memory_order_release);
    // The position moves after the entry is played, so an entry on the window's edge is used
    // before the check below turns or wraps.
    position.store(direction.load() * settings.speed.value.load() + position.load(), std::memory_order_release);
    processPlaybackPosition();
}

void ExtendedAutomationPlayer::processPlaybackPosition()
{
    const float length = static_cast<float>(recorder.length.load());
    const float lo = length * settings.start.value.load();
    const float hi = length * settings.end.value.load();
    const float pos = position.load();
    // Both edges count as outside: with 100 entries and a window from 0.25 to 0.75, position 74
    // carries on and 75 does not.
    if (lo < pos && pos < hi)
        return;
    if (!settings.loop.value.load())
    {
        settings.play.set(false);
    }
    else if (settings.ping.value.load())
    {
        // Turning also takes a step back: at position 75 with speed 1 and direction 1, the
        // direction becomes -1 and the position 74, inside the window again.
        direction.store(-direction.load());
        position.store(direction.load() * settings.speed.value.load() + position.load());
    }
    else
    {
        position.store(settings.reverse.value.load() ? hi : lo);
    }
}

} // namespace Vantaform
