#pragma once

// Numbered MIDI output ports with one locked queue per kind of message. Producers push a
// record and perform the queue's action; the port's handler drains the queue on the
// producer's thread and sends through the device chosen for the port.
//
// No JUCE here: the system's devices are reached through IMIDIDeviceSystem, whose JUCE
// implementation lives in JMIDIPorts.cpp and is installed by the hosts.

#include "framework/core/Action.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Tessvar
{

// ---- Records --------------------------------------------------------------------------

struct NoteWithDuration
{
    std::uint8_t channel = 0;
    std::uint8_t note = 0;
    std::uint8_t velocity = 0;
    float duration = 0.0f; // milliseconds; nothing reads it, no note-off is sent
};

struct ControlChange
{
    std::uint8_t channel = 0; // 1 to 16
    std::uint8_t controllerNumber = 0;
    std::uint8_t value = 0;
};

struct PitchBend
{
    std::uint8_t channel = 0;
    std::uint16_t value = 0;
};

struct PolyAftertouch
{
    std::uint8_t channel = 0;
    std::uint8_t note = 0;
    std::uint8_t value = 0;
};

struct ProgramChange
{
    std::uint8_t channel = 0;
    std::uint8_t program = 0;
};

struct AfterTouch
{
    std::uint8_t channel = 0;
    std::uint8_t value = 0;
};

struct SysExMessage
{
    std::vector<std::uint8_t> bytes; // without the F0/F7 framing
};

// ---- Raw messages ---------------------------------------------------------------------

// A short channel message, kept on the stack so that sending needs no allocation.
struct ShortMIDIMessage
{
    std::array<std::uint8_t, 3> bytes {};
    std::size_t size = 0;
};

// The bytes the records turn into. Channels outside 1..16 are clamped and data bytes are
// masked to seven bits (velocity is clamped), as the usual MIDI libraries do.
namespace MIDIMessageBytes
{
ShortMIDIMessage noteOn(const NoteWithDuration& r);
ShortMIDIMessage controlChange(const ControlChange& r);
ShortMIDIMessage pitchBend(const PitchBend& r);
ShortMIDIMessage polyAftertouch(const PolyAftertouch& r);
ShortMIDIMessage programChange(const ProgramChange& r);
ShortMIDIMessage afterTouch(const AfterTouch& r);
std::vector<std::uint8_t> sysEx(const SysExMessage& r);
} // namespace MIDIMessageBytes

// ---- Queues ---------------------------------------------------------------------------

// A FIFO under its own mutex, with an action performed after every push. Its ring has a fixed
// size, taken at construction: a queue that nobody drains (a port never chosen) cannot grow,
// and pushing and popping allocate nothing. When it is full a push drops the oldest record,
// and the drops are counted.
template <typename Record>
class MessageQueue
{
public:
    // Far more than one processing block pushes; each push normally drains the queue at once.
    static constexpr std::size_t capacity = 1024;

    MessageQueue() : slots(capacity) {}

    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // Appends under the mutex, dropping the oldest record when full, then performs the action
    // without the mutex.
    void push(Record record)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (count == capacity)
            {
                head = (head + 1) % capacity;
                --count;
                ++dropped;
            }
            slots[(head + count) % capacity] = std::move(record);
            ++count;
        }
        action.perform();
    }

    bool isEmpty()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return count == 0;
    }

    // Removes and returns the front record; throws on an empty queue.
    Record pop()
    {
        Record r;
        if (!tryPop(r))
            throw std::runtime_error("MIDIDataModel error");
        return r;
    }

    // Test and removal under one lock; false leaves `out` untouched.
    bool tryPop(Record& out)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (count == 0)
            return false;
        out = std::move(slots[head]);
        head = (head + 1) % capacity;
        --count;
        return true;
    }

    // Records dropped so far because the queue was full.
    std::uint64_t droppedCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return dropped;
    }

    Vantaform::Action action;

private:
    std::mutex mutex;
    std::vector<Record> slots;
    std::size_t head = 0;
    std::size_t count = 0;
    std::uint64_t dropped = 0;
};

// The seven queues of one port, in this order.
struct MIDIDataModel
{
    MessageQueue<NoteWithDuration> notes;
    MessageQueue<ControlChange> controlChanges;
    MessageQueue<PitchBend> pitchBends;
    MessageQueue<PolyAftertouch> polyAftertouches;
    MessageQueue<ProgramChange> programChanges;
    MessageQueue<AfterTouch> afterTouches;
    MessageQueue<SysExMessage> sysExMessages;
};

// ---- System devices -------------------------------------------------------------------

struct MIDIDeviceInfo
{
    std::string name;
    std::string identifier;
};

// One opened output device; destroying it closes the device.
class IMIDIOutputDevice
{
public:
    virtual ~IMIDIOutputDevice() = default;
    virtual std::string getName() const = 0;
    // Sends one complete message at once. The queues of one port may be drained on
    // different threads, so this can be called concurrently.
    virtual void sendNow(const std::uint8_t* data, std::size_t size) = 0;
};

// The operating system's MIDI outputs.
class IMIDIDeviceSystem
{
public:
    virtual ~IMIDIDeviceSystem() = default;
    // Available outputs in the platform's order, read afresh.
    virtual std::vector<MIDIDeviceInfo> getAvailableOutputs() = 0;
    // Null when the device does not open.
    virtual std::unique_ptr<IMIDIOutputDevice> openOutput(const std::string& identifier) = 0;
};

// The device system that MIDIOutput objects built without one use. Until a host installs
// another (installJuceSystemServices), it is one without any device. Null restores that.
void setDefaultMIDIDeviceSystem(std::shared_ptr<IMIDIDeviceSystem> system);
std::shared_ptr<IMIDIDeviceSystem> getDefaultMIDIDeviceSystem();

// ---- Ports ----------------------------------------------------------------------------

class IPort
{
public:
    virtual ~IPort() = default;
    virtual std::vector<std::string> getPortOptions() = 0;
    virtual std::string getPortName(const std::uint64_t& port) = 0;
    virtual std::int64_t getPortIndex(const std::uint64_t& port) = 0;
    virtual void setPortByName(const std::uint64_t& port, const std::string& name) = 0;
    virtual void setPortByIndex(const std::uint64_t& port, const std::uint64_t& optionIndex) = 0;
    virtual MIDIDataModel& dataModelForPort(const std::uint64_t& port) = 0;
};

class MIDIOutput_Implementation;

// One port per own name, fixed for the object's life. Every operation that takes a port
// number throws std::runtime_error "MIDIData: bad port index" for a number that is not
// less than the number of ports, before anything changes.
class MIDIOutput : public IPort
{
public:
    explicit MIDIOutput(std::vector<std::string> ownPortNames);
    MIDIOutput(std::vector<std::string> ownPortNames, std::shared_ptr<IMIDIDeviceSystem> devices);
    ~MIDIOutput() override;

    MIDIOutput(const MIDIOutput&) = delete;
    MIDIOutput& operator=(const MIDIOutput&) = delete;

    // Own names first, then the system's outputs; empty when there are no own names.
    std::vector<std::string> getPortOptions() override;
    // Name of the port's device; empty while it has none.
    std::string getPortName(const std::uint64_t& port) override;
    // Position of the port's device in getPortOptions(), -1 while it has none.
    std::int64_t getPortIndex(const std::uint64_t& port) override;
    // The own name closes the port's device; a device name opens every device of that
    // name in turn (the last that opens stays); an unknown name keeps the current device.
    void setPortByName(const std::uint64_t& port, const std::string& name) override;
    // Throws std::out_of_range for an index past getPortOptions().
    void setPortByIndex(const std::uint64_t& port, const std::uint64_t& optionIndex) override;
    MIDIDataModel& dataModelForPort(const std::uint64_t& port) override;

private:
    std::unique_ptr<MIDIOutput_Implementation> impl;
};

// ---- Browser --------------------------------------------------------------------------

// Opens an address in the system's browser through the installed opener (openInSystemBrowser,
// see installJuceSystemServices); without one nothing happens. The result is not reported.
struct OpenManualInBrowser
{
    static void action(const std::string& url);
    static void setOpener(std::function<void(const std::string&)> opener);
};

} // namespace Tessvar
