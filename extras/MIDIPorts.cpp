/*
 * Encodes queued MIDI records as raw bytes and sends them through the device chosen for each port.
 * A push performs its queue's action, which runs the port handler's matching drain: pop, encode,
 * send. Choosing a port replaces its handler whole: the old one goes first, then the device
 * changes, then a new handler is attached and subscribed, so a running drain does not see its
 * device change. Before a port's first choice nothing is subscribed and records wait in the
 * queues. The default device system and the browser opener are process-wide slots, each behind its
 * own mutex.
 */
#include "extras/MIDIPorts.h"

#include <algorithm>

namespace Tessvar
{

// ---- Raw messages ---------------------------------------------------------------------

namespace
{
std::uint8_t statusByte(std::uint8_t type, std::uint8_t channel)
{
    // Channels 1 to 16 become the low four bits 0 to 15: type 0x90 with channel 3 gives 0x92.
    // Channel 0 would give -1 and is raised to 0. The type must have its low four bits clear,
    // because the channel is OR-ed in.
    const int index = std::clamp(static_cast<int>(channel) - 1, 0, 15);
    return static_cast<std::uint8_t>(type | index);
}

ShortMIDIMessage shortMessage(std::uint8_t status, std::uint8_t data1)
{
    // The third byte is only filler; the size of 2 keeps it from being sent.
    return ShortMIDIMessage { { status, data1, 0 }, 2 };
}

ShortMIDIMessage shortMessage(std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    return ShortMIDIMessage { { status, data1, data2 }, 3 };
}

constexpr std::uint8_t low7(unsigned v)
{
    // Wraps instead of saturating: 200 becomes 72. A set top bit would make the receiver read the
    // byte as a status byte.
    return static_cast<std::uint8_t>(v & 0x7f);
}
} // namespace

namespace MIDIMessageBytes
{
ShortMIDIMessage noteOn(const NoteWithDuration& r)
{
    // Velocity is capped because masking would turn 128 into 0, and MIDI receivers take a note-on
    // with velocity 0 as a note-off. A velocity of 0 in the record passes through with that
    // meaning.
    return shortMessage(statusByte(0x90, r.channel), low7(r.note), std::min<std::uint8_t>(r.velocity, 127));
}

ShortMIDIMessage controlChange(const ControlChange& r)
{
    return shortMessage(statusByte(0xb0, r.channel), low7(r.controllerNumber), low7(r.value));
}

ShortMIDIMessage pitchBend(const PitchBend& r)
{
    // The low seven bits go first, as MIDI requires: the centre 8192 is sent as 0x00, 0x40. Bits
    // above the fourteenth are lost, so 16384 is sent as 0.
    return shortMessage(statusByte(0xe0, r.channel), low7(r.value), low7(r.value >> 7u));
}

ShortMIDIMessage polyAftertouch(const PolyAftertouch& r)
{
    return shortMessage(statusByte(0xa0, r.channel), low7(r.note), low7(r.value));
}

ShortMIDIMessage programChange(const ProgramChange& r)
{
    return shortMessage(statusByte(0xc0, r.channel), low7(r.program));
}

ShortMIDIMessage afterTouch(const AfterTouch& r)
{
    return shortMessage(statusByte(0xd0, r.channel), low7(r.value));
}

std::vector<std::uint8_t> sysEx(const SysExMessage& r)
{
    std::vector<std::uint8_t> out;
    // Room for the payload and its two framing bytes, so one allocation is enough. An empty
    // payload still yields F0 F7.
    out.reserve(r.bytes.size() + 2);
    out.push_back(0xf0);
    out.insert(out.end(), r.bytes.begin(), r.bytes.end());
    out.push_back(0xf7);
    return out;
}
} // namespace MIDIMessageBytes

// ---- System devices -------------------------------------------------------------------

namespace
{
// Answers for a missing device system, so that ports can list and open devices without testing for
// null.
class NoMIDIDevices final : public IMIDIDeviceSystem
{
public:
    std::vector<MIDIDeviceInfo> getAvailableOutputs() override { return {}; }
    std::unique_ptr<IMIDIOutputDevice> openOutput(const std::string&) override { return nullptr; }
};

std::mutex& defaultSystemMutex()
{
    // A local static is built on first use, so a host may install its system even while other
    // statics are still being initialised.
    static std::mutex m;
    return m;
}

// The reference is to be used only while defaultSystemMutex() is held.
std::shared_ptr<IMIDIDeviceSystem>& defaultSystemSlot()
{
    static std::shared_ptr<IMIDIDeviceSystem> slot;
    return slot;
}
} // namespace

// Affects ports built afterwards; an existing MIDIOutput keeps the system it took at construction.
void setDefaultMIDIDeviceSystem(std::shared_ptr<IMIDIDeviceSystem> system)
{
    std::lock_guard<std::mutex> lock(defaultSystemMutex());
    defaultSystemSlot() = std::move(system);
}

std::shared_ptr<IMIDIDeviceSystem> getDefaultMIDIDeviceSystem()
{
    std::lock_guard<std::mutex> lock(defaultSystemMutex());
    if (defaultSystemSlot() == nullptr)
        return std::make_shared<NoMIDIDevices>();
    return defaultSystemSlot();
}

// ---- Ports ----------------------------------------------------------------------------

class MIDIOutput_Implementation
{
public:
    // Sends what its port's queues hold through the port's device, or drops it while the
    // port has none. Its functions run inside the queue actions, on the pushing threads.
    class OutputHandler
    {
    public:
        // Called before the functions are subscribed; never changed afterwards.
        void attach(MIDIDataModel* model, IMIDIOutputDevice* device)
        {
            // Both pointers are borrowed; the model and the device must outlive this handler.
            dataModel = model;
            output = device;
        }

        void subscribe()
        {
            // From here on a push on another thread may run these functions. They use dataModel
            // without a null test, so attach must have come first.
            transmit_note.subscribeWithoutUpdateTo(dataModel->notes.action);
            transmit_cc.subscribeWithoutUpdateTo(dataModel->controlChanges.action);
            transmit_pitchBend.subscribeWithoutUpdateTo(dataModel->pitchBends.action);
            transmit_polyAftertouch.subscribeWithoutUpdateTo(dataModel->polyAftertouches.action);
            transmit_programChange.subscribeWithoutUpdateTo(dataModel->programChanges.action);
            transmit_afterTouch.subscribeWithoutUpdateTo(dataModel->afterTouches.action);
            transmit_sysexMessage.subscribeWithoutUpdateTo(dataModel->sysExMessages.action);
        }

    private:
        static void send(IMIDIOutputDevice& out, const ShortMIDIMessage& m) { out.sendNow(m.bytes.data(), m.size); }
        static void send(IMIDIOutputDevice& out, const std::vector<std::uint8_t>& m)
        {
            out.sendNow(m.data(), m.size());
        }

        // Each record is popped under the queue's lock alone and sent after it is released.
        template <typename Record, typename Encode>
        void drain(MessageQueue<Record>& queue, Encode encode)
        {
            Record r;
            // Without a device the queue is still emptied, so that old notes do not sound when a
            // device is chosen later.
            if (output == nullptr)
            {
                while (queue.tryPop(r))
                {
                }
                return;
            }
            // Runs until the queue is empty, so it also sends what other threads push meanwhile;
            // their own drains may then find nothing left.
            while (queue.tryPop(r))
                send(*output, encode(r));
        }

        // The data members come before the functions, so they outlive any send that is
        // still running while the functions unsubscribe.
        MIDIDataModel* dataModel = nullptr;
        IMIDIOutputDevice* output = nullptr;

        // Each function captures this, so a handler must stay at one address; the port list
        // therefore holds handlers by pointer.
        Vantaform::ActionFunction transmit_note { [this] { drain(dataModel->notes, &MIDIMessageBytes::noteOn); } };
        Vantaform::ActionFunction transmit_cc { [this] {
            drain(dataModel->controlChanges, &MIDIMessageBytes::controlChange);
        } };
        Vantaform::ActionFunction transmit_pitchBend { [this] {
            drain(dataModel->pitchBends, &MIDIMessageBytes::pitchBend);
        } };
        Vantaform::ActionFunction transmit_polyAftertouch { [this] {
            drain(dataModel->polyAftertouches, &MIDIMessageBytes::polyAftertouch);
        } };
        Vantaform::ActionFunction transmit_programChange { [this] {
            drain(dataModel->programChanges, &MIDIMessageBytes::programChange);
        } };
        Vantaform::ActionFunction transmit_afterTouch { [this] {
            drain(dataModel->afterTouches, &MIDIMessageBytes::afterTouch);
        } };
        Vantaform::ActionFunction transmit_sysexMessage { [this] {
            drain(dataModel->sysExMessages, &MIDIMessageBytes::sysEx);
        } };
    };

    MIDIOutput_Implementation(std::vector<std::string> names, std::shared_ptr<IMIDIDeviceSystem> system)
        : ownNames(std::move(names)),
          devices(std::move(system))
    {
        if (devices == nullptr)
            devices = getDefaultMIDIDeviceSystem();
        const auto n = ownNames.size();
        opened.resize(n);
        current.assign(n, nullptr);
        for (std::size_t i = 0; i < n; ++i)
        {
            // Models are held by pointer because queues cannot be copied or moved and
            // dataModelForPort hands out references to them.
            dataModels.push_back(std::make_unique<MIDIDataModel>());
            handlers.push_back(std::make_unique<OutputHandler>());
        }
    }

    void checkPort(std::uint64_t port) const
    {
        if (port >= ownNames.size())
            throw std::runtime_error("MIDIData: bad port index");
    }

    std::vector<std::string> ownNames;
    std::shared_ptr<IMIDIDeviceSystem> devices;
    // Serialises whole choices, so that two threads choosing at once cannot interleave
    // their handler replacement and subscription. Sends never take it.
    std::mutex choiceMutex;
    std::mutex portMutex; // guards `opened` and `current`
    // Destroyed in reverse: the handlers unsubscribe before the devices close.
    std::vector<std::unique_ptr<MIDIDataModel>> dataModels;
    // Owns each port's device, while current holds the plain pointer to the same object. Both are
    // null while the port has none, and they change together under portMutex.
    std::vector<std::unique_ptr<IMIDIOutputDevice>> opened;
    std::vector<IMIDIOutputDevice*> current;
    std::vector<std::unique_ptr<OutputHandler>> handlers;
};

MIDIOutput::MIDIOutput(std::vector<std::string> ownPortNames) : MIDIOutput(std::move(ownPortNames), nullptr) {}

MIDIOutput::MIDIOutput(std::vector<std::string> ownPortNames, std::shared_ptr<IMIDIDeviceSystem> devices)
    : impl(std::make_unique<MIDIOutput_Implementation>(std::move(ownPortNames), std::move(devices)))
{
}

// Defined here because destroying the unique_ptr needs the complete implementation type.
MIDIOutput::~MIDIOutput() = default;

std::vector<std::string> MIDIOutput::getPortOptions()
{
    if (impl->ownNames.empty())
        return {};
    // Own names of all ports come first, which fixes the numbering: with two own names, the first
    // device is option 2.
    auto options = impl->ownNames;
    for (auto& device : impl->devices->getAvailableOutputs())
        options.push_back(std::move(device.name));
    return options;
}

std::string MIDIOutput::getPortName(const std::uint64_t& port)
{
    impl->checkPort(port);
    // Held during getName, because a choice on another thread closes the device under this same
    // mutex.
    std::lock_guard<std::mutex> lock(impl->portMutex);
    const auto* device = impl->current[port];
    return device != nullptr ? device->getName() : std::string();
}

std::int64_t MIDIOutput::getPortIndex(const std::uint64_t& port)
{
    impl->checkPort(port);
    std::string name;
    {
        std::lock_guard<std::mutex> lock(impl->portMutex);
        const auto* device = impl->current[port];
        // A port without a device has no position, even when an option is empty.
        if (device == nullptr)
            return -1;
        name = device->getName();
    }
    const auto options = getPortOptions();
    // The first equal name wins, so a device sharing its name with an earlier option reports that
    // option's position. A device that has left the system's list gives -1.
    const auto it = std::find(options.begin(), options.end(), name);
    return it == options.end() ? -1 : static_cast<std::int64_t>(it - options.begin());
}

void MIDIOutput::setPortByName(const std::uint64_t& port, const std::string& name)
{
    impl->checkPort(port);
    std::lock_guard<std::mutex> choice(impl->choiceMutex);

    // Destroying the old handler unsubscribes its functions, which waits for any send of
    // theirs that is running; after this no send uses the port's device.
    impl->handlers[port] = std::make_unique<MIDIOutput_Implementation::OutputHandler>();

    // Taken after the old handler is gone, so that waiting for a running send does not block
    // getPortName. The order is choiceMutex, then portMutex.
    std::lock_guard<std::mutex> lock(impl->portMutex);
    // Tested before the devices, so a device bearing the port's own name cannot be chosen. Another
    // port's own name gets no such treatment and is looked up among the devices.
    if (name == impl->ownNames[port])
    {
        impl->current[port] = nullptr;
        impl->opened[port].reset();
    }
    else
    {
        for (const auto& device : impl->devices->getAvailableOutputs())
        {
            if (device.name != name)
                continue;
            // A failed open changes nothing: if the first of two equally named devices opens and
            // the second does not, the first stays.
            if (auto out = impl->devices->openOutput(device.identifier))
            {
                impl->current[port] = out.get();
                std::swap(impl->opened[port], out); // the previous device closes here
            }
        }
    }

    auto& handler = *impl->handlers[port];
    // Done even when the name was unknown or the device is null: the old handler is already gone,
    // and without a new subscription the queues would no longer be drained.
    handler.attach(impl->dataModels[port].get(), impl->current[port]);
    handler.subscribe();
}

void MIDIOutput::setPortByIndex(const std::uint64_t& port, const std::uint64_t& optionIndex)
{
    impl->checkPort(port);
    const auto options = getPortOptions();
    // The index only selects a name, so a device list reordered before the second reading does not
    // lead to a differently named device.
    setPortByName(port, options.at(optionIndex));
}

MIDIDataModel& MIDIOutput::dataModelForPort(const std::uint64_t& port)
{
    impl->checkPort(port);
    // The reference stays valid for the MIDIOutput's whole life, since choosing a port replaces
    // its handler but not its model.
    return *impl->dataModels[port];
}

// ---- Browser --------------------------------------------------------------------------

namespace
{
std::mutex& openerMutex()
{
    static std::mutex m;
    return m;
}

std::function<void(const std::string&)>& openerSlot()
{
    static std::function<void(const std::string&)> slot;
    return slot;
}
} // namespace

void OpenManualInBrowser::action(const std::string& url)
{
    std::function<void(const std::string&)> opener;
    {
        std::lock_guard<std::mutex> lock(openerMutex());
        // Copied so that the opener runs without the mutex; it may take long or call setOpener
        // itself.
        opener = openerSlot();
    }
    // Calling an empty std::function would throw, so a missing opener is skipped.
    if (opener)
        opener(url);
}

void OpenManualInBrowser::setOpener(std::function<void(const std::string&)> opener)
{
    std::lock_guard<std::mutex> lock(openerMutex());
    openerSlot() = std::move(opener);
}

} // namespace Tessvar
