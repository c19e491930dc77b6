/*
 * Each added device is kept as a record with its own log, and opening it by identifier builds an
 * output that shares that log. The output counts an open when constructed and a close when
 * destroyed, and appends messages in between. The test holds the log too, so it can read it after
 * the output is gone. The device list and each log have separate mutexes; opening locks the list
 * first, then the log.
 */
#pragma once

// A stand-in for the operating system's MIDI outputs: devices are added by the test, and
// each keeps a log of what it was sent and how often it was opened and closed.

#include "extras/MIDIPorts.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace OvfTest
{

struct FakeMIDIDeviceLog
{
    // Guards the fields below. The accessors lock it themselves, so calling one with it already
    // held would deadlock.
    std::mutex mutex;
    std::vector<std::vector<std::uint8_t>> messages;
    int opens = 0;
    int closes = 0;

    std::vector<std::vector<std::uint8_t>> sent()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return messages;
    }
    bool isOpen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Outputs can overlap on one log: two opens and one close give 2 > 1, still open.
        return opens > closes;
    }
    int closeCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return closes;
    }
};

class FakeMIDIOutputDevice final : public Tessvar::IMIDIOutputDevice
{
public:
    FakeMIDIOutputDevice(std::string n, std::shared_ptr<FakeMIDIDeviceLog> l) : name(std::move(n)), log(std::move(l))
    {
        std::lock_guard<std::mutex> lock(log->mutex);
        ++log->opens;
    }
    ~FakeMIDIOutputDevice() override
    {
        std::lock_guard<std::mutex> lock(log->mutex);
        ++log->closes;
    }

    std::string getName() const override { return name; }

    void sendNow(const std::uint8_t* data, std::size_t size) override
    {
        std::lock_guard<std::mutex> lock(log->mutex);
        // Copies the bytes, so the caller may reuse its buffer afterwards; a size of 0 still logs
        // an empty message.
        log->messages.emplace_back(data, data + size);
    }

private:
    std::string name;
    std::shared_ptr<FakeMIDIDeviceLog> log;
};

class FakeMIDIDeviceSystem final : public Tessvar::IMIDIDeviceSystem
{
public:
    // Adds a device at the end of the list; `opens` false makes every open fail.
    std::shared_ptr<FakeMIDIDeviceLog> addDevice(const std::string& name, const std::string& identifier,
                                                 bool opens = true)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto log = std::make_shared<FakeMIDIDeviceLog>();
        devices.push_back({ { name, identifier }, opens, log });
        return log;
    }

    std::vector<Tessvar::MIDIDeviceInfo> getAvailableOutputs() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Tessvar::MIDIDeviceInfo> list;
        for (const auto& d : devices)
            list.push_back(d.info);
        return list;
    }

    std::unique_ptr<Tessvar::IMIDIOutputDevice> openOutput(const std::string& identifier) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The first match decides, even when it refuses to open, so a later duplicate identifier
        // is not tried. A refusal constructs no output and leaves the log's counts unchanged.
        for (const auto& d : devices)
            if (d.info.identifier == identifier)
                return d.opens ? std::make_unique<FakeMIDIOutputDevice>(d.info.name, d.log) : nullptr;
        return nullptr;
    }

private:
    struct Device
    {
        Tessvar::MIDIDeviceInfo info;
        bool opens = true;
        std::shared_ptr<FakeMIDIDeviceLog> log;
    };

    std::mutex mutex;
    std::vector<Device> devices;
};

} // namespace OvfTest
