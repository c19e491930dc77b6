// The application's engine thread on the real steady clock, driving a Controller as the
// application does, for three seconds. Counters: samples per second of real time (44100 is
// real time), the same as a ratio to 44100, the mean lateness of a block behind its deadline
// and the schedule's restarts after stalls.

#include "app/engine/Controller.h"
#include "extras/PacedBlockThread.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

namespace
{

// The steady clock, noting how late each wait ended.
class LatenessClock final : public Tessvar::IBlockClock
{
public:
    std::chrono::nanoseconds now() override { return steady.now(); }
    void waitUntil(std::chrono::nanoseconds deadline) override
    {
        steady.waitUntil(deadline);
        const auto late = steady.now() - deadline;
        if (late.count() > 0)
            totalLateness.fetch_add(late.count());
        waits.fetch_add(1);
    }
    void wake() override { steady.wake(); }
    void interrupt() override { steady.interrupt(); }

    Tessvar::SteadyBlockClock steady;
    std::atomic<std::int64_t> totalLateness { 0 };
    std::atomic<std::int64_t> waits { 0 };
};

void engineThreadRealRate(benchmark::State& state)
{
    const auto runFor = std::chrono::seconds(3);
    for (auto _ : state)
    {
        orvalund::ControllerServices services;
        services.ticks = orvalund::TickSource::manual;
        orvalund::Controller controller(true, services);
        controller.prepare(44100, 512);

        auto clock = std::make_shared<LatenessClock>();
        Tessvar::PacedBlockThread thread(clock);
        Tessvar::BusReference empty;

        const auto began = std::chrono::steady_clock::now();
        std::atomic<std::uint64_t> samples { 0 };
        thread.start([&](std::uint64_t n) {
            controller.process(empty, empty, n);
            samples.fetch_add(n);
        });
        std::this_thread::sleep_for(runFor);
        thread.stop();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

        const double samplesPerSecond = double(samples.load()) / seconds;
        state.counters["samples_per_s"] = samplesPerSecond;
        state.counters["rate_vs_44100"] = samplesPerSecond / 44100.0;
        state.counters["mean_late_us"] = clock->waits.load() > 0 ? double(clock->totalLateness.load()) /
                                                                       double(clock->waits.load()) / 1000.0
                                                                 : 0.0;
        state.counters["restarts"] = double(thread.getScheduleRestarts());
    }
}

} // namespace

BENCHMARK(engineThreadRealRate)->Name("EngineThread/realRate")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
