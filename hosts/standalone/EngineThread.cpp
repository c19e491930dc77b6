/*
 * Drives the Controller block by block from a paced thread, and lets a device callback or a
 * preparation take its place. All of them claim the same `processing` flag, so the Controller is
 * never in two of these calls at once.
 */
#include "hosts/standalone/EngineThread.h"

#include <thread>

namespace orvalund
{

namespace
{
Tessvar::PacedBlockThread::Settings engineSettings()
{
    Tessvar::PacedBlockThread::Settings s;
    s.sampleRate = EngineThread::sampleRate;
    s.blockSize = EngineThread::blockSize;
    return s;
}
} // namespace

EngineThread::EngineThread(Controller& c, std::shared_ptr<Tessvar::IBlockClock> clock)
    : controller(c),
      thread(std::move(clock), engineSettings()),
      requestBlockOnInput([this] { thread.requestEarlyBlock(); })
{
    // The values are written before their actions are performed, so the block the request
    // brings on reads them.
    requestBlockOnInput.subscribeWithoutUpdateTo(controller.getControllerData().engineInputChanged);
}

EngineThread::~EngineThread()
{
    // `processing` and the input subscription are declared after `thread` and so are destroyed
    // before it; the thread must have ended by then.
    stop();
}

void EngineThread::start()
{
    // Prepared first, since the thread may ask for a block as soon as it starts.
    controller.prepare(sampleRate, blockSize);
    thread.start([this](std::uint64_t numSamples) { processBlock(numSamples); }, [this] { return isAtRest(); });
}

void EngineThread::stop()
{
    thread.stop();
}

void EngineThread::processBlock(std::uint64_t numSamples)
{
    static Tessvar::BusReference dummy;
    if (EngineClaim claim { processing })
        controller.process(dummy, dummy, numSamples);
}

bool EngineThread::isAtRest()
{
    // While a device's block runs, its callback paces the engine anyway.
    if (EngineClaim claim { processing })
        return controller.isEngineAtRest();
    // Busy counts as not at rest.
    return false;
}

void EngineThread::processDeviceBlock(DeviceBuses& buses, std::uint64_t numSamples)
{
    buses.process(processing, controller, numSamples);
}

void EngineThread::prepareForDevice(std::uint64_t deviceSampleRate, std::uint64_t deviceBlockSize)
{
    for (;;)
    {
        // Holding the claim during prepare makes blocks that arrive meanwhile skip instead of
        // running on a half-prepared Controller.
        if (EngineClaim claim { processing })
        {
            controller.prepare(deviceSampleRate, deviceBlockSize);
            return;
        }
        std::this_thread::yield();
    }
}

} // namespace orvalund
