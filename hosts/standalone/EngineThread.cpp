#include "EngineThread.h"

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

// RAII claim of the engine for one block; false when another caller holds it.
class EngineClaim
{
public:
    explicit EngineClaim(std::atomic<bool>& flag) : busy(flag), claimed(!flag.exchange(true)) {}
    ~EngineClaim()
    {
        if (claimed)
            busy.store(false);
    }
    explicit operator bool() const { return claimed; }

private:
    std::atomic<bool>& busy;
    const bool claimed;
};
} // namespace

EngineThread::EngineThread(Controller& c, std::shared_ptr<Tessvar::IBlockClock> clock)
    : controller(c), thread(std::move(clock), engineSettings()), requestBlockOnTouch([this] {
          thread.requestEarlyBlock();
      })
{
    // The values are written before their actions are performed, so the block the request
    // brings on reads them.
    auto& controls = controller.getMutableDataModel().main.controls;
    requestBlockOnTouch.subscribeWithoutUpdateTo(controls.touchX.action);
    requestBlockOnTouch.subscribeWithoutUpdateTo(controls.touchY.action);
    requestBlockOnTouch.subscribeWithoutUpdateTo(controls.touchHit.action);
}

EngineThread::~EngineThread()
{
    stop();
}

void EngineThread::start()
{
    controller.prepare(sampleRate, blockSize);
    thread.start([this](std::uint64_t numSamples) { processBlock(numSamples); });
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

void EngineThread::processDeviceBlock(const Tessvar::BusReference& in, Tessvar::BusReference& out,
                                      std::uint64_t numSamples)
{
    if (EngineClaim claim { processing })
        controller.process(in, out, numSamples);
}

void EngineThread::prepareForDevice(std::uint64_t deviceSampleRate, std::uint64_t deviceBlockSize)
{
    for (;;)
    {
        if (EngineClaim claim { processing })
        {
            controller.prepare(deviceSampleRate, deviceBlockSize);
            return;
        }
        std::this_thread::yield();
    }
}

} // namespace orvalund
