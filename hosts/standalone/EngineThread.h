#pragma once

// The application's engine thread: it runs the Controller's blocks in real time at the rate
// announced to it, and runs the part of the coming block that is already due as soon as
// something the engine reads changes (the performer's touch, a button, a selection), so that
// the Control Change leaves within a fraction of a millisecond instead of with the next whole
// block. While the engine is at rest (nothing plays, records or fades) it wakes only every few
// blocks and runs them back to back; such a change ends the rest at once. The engine counts the
// samples of short and deferred blocks like any others, so its time keeps pace with the clock.
// An audio device, if one were ever opened, drives the engine through its callback instead,
// and the two take turns. No JUCE here.

#include "app/engine/Controller.h"
#include "extras/IAudioProcessor.h"
#include "extras/PacedBlockThread.h"
#include "framework/core/Action.h"
#include "hosts/standalone/DeviceBuses.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace orvalund
{

class EngineThread
{
public:
    static constexpr std::uint64_t sampleRate = 44100;
    static constexpr std::uint64_t blockSize = 512;

    // With no clock, the steady one. Nothing runs before start.
    EngineThread(Controller& controller, std::shared_ptr<Tessvar::IBlockClock> clock);
    // Stops and joins the thread.
    ~EngineThread();

    EngineThread(const EngineThread&) = delete;
    EngineThread& operator=(const EngineThread&) = delete;

    // Prepares the Controller for the thread's rate and block size and starts the thread. Once.
    void start();
    // Ends the thread and waits for it; afterwards the Controller is no longer processed by it.
    void stop();
    bool hasStopped() const { return thread.hasStopped(); }

    // A block of an audio device's callback over its mapped buses; silent while the engine
    // thread runs one.
    void processDeviceBlock(DeviceBuses& buses, std::uint64_t numSamples);
    // Prepares the Controller for a device once no block runs. Not on the processing side: it
    // waits for a block in progress rather than skip.
    void prepareForDevice(std::uint64_t deviceSampleRate, std::uint64_t deviceBlockSize);

private:
    void processBlock(std::uint64_t numSamples);
    bool isAtRest();

    Controller& controller;
    Tessvar::PacedBlockThread thread;
    // Held by whoever processes; the other caller skips its block rather than wait.
    std::atomic<bool> processing { false };
    // What changes the engine's input off the processing thread asks for an early block.
    Vantaform::ActionFunction requestBlockOnInput;
};

} // namespace orvalund
