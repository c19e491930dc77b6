// From the pad's touch to the Control Change leaving for the MIDI output, through the
// application's engine thread on the real steady clock. This thread stands in for the message
// thread: it writes the pad's X touch into the view model as a mouse event does, at random
// moments, and a device double notes when the engine thread hands it the X controller's new
// value. Counters: the latency's median, 99th percentile and maximum in microseconds, touches
// whose message never came, and the engine thread's CPU time in percent of one core while the
// touches come and while nothing happens.

#include "app/engine/Controller.h"
#include "extras/MIDIPorts.h"
#include "extras/PacedBlockThread.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Notes when the awaited value of one controller arrives, and which thread sends.
class SendProbe final : public Tessvar::IMIDIOutputDevice
{
public:
    std::string getName() const override { return "Latency Probe"; }

    void sendNow(const std::uint8_t* data, std::size_t size) override
    {
        const auto at = nowNs();
        if (!senderKnown.load(std::memory_order_acquire))
        {
            pthread_getcpuclockid(pthread_self(), &senderClock);
            senderKnown.store(true, std::memory_order_release);
        }
        if (size == 3 && (data[0] & 0xf0) == 0xb0 && data[1] == controller.load() && data[2] == awaited.load())
            arrivedAt.store(at);
    }

    void await(int value)
    {
        arrivedAt.store(0);
        awaited.store(value);
    }

    // CPU time of the sending thread so far; the thread must still be running.
    double senderCpuSeconds() const
    {
        if (!senderKnown.load(std::memory_order_acquire))
            return 0.0;
        timespec t {};
        clock_gettime(senderClock, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }

    std::atomic<int> controller { -1 };
    std::atomic<int> awaited { -1 };
    std::atomic<std::int64_t> arrivedAt { 0 };

private:
    std::atomic<bool> senderKnown { false };
    clockid_t senderClock {};
};

class ProbeSystem final : public Tessvar::IMIDIDeviceSystem
{
public:
    explicit ProbeSystem(std::shared_ptr<SendProbe> p) : probe(std::move(p)) {}
    std::vector<Tessvar::MIDIDeviceInfo> getAvailableOutputs() override { return { { probe->getName(), "probe" } }; }
    std::unique_ptr<Tessvar::IMIDIOutputDevice> openOutput(const std::string&) override
    {
        return std::make_unique<Forwarder>(probe);
    }

private:
    // The port owns what it opens; the probe outlives it.
    class Forwarder final : public Tessvar::IMIDIOutputDevice
    {
    public:
        explicit Forwarder(std::shared_ptr<SendProbe> p) : probe(std::move(p)) {}
        std::string getName() const override { return probe->getName(); }
        void sendNow(const std::uint8_t* data, std::size_t size) override { probe->sendNow(data, size); }

    private:
        std::shared_ptr<SendProbe> probe;
    };
    std::shared_ptr<SendProbe> probe;
};

double percentile(std::vector<double> sorted, double p)
{
    if (sorted.empty())
        return 0.0;
    const auto index = static_cast<std::size_t>(p * double(sorted.size() - 1) + 0.5);
    return sorted[std::min(index, sorted.size() - 1)];
}

// The engine thread as the application runs it today: blocks of `blockSize` samples paced
// at 44.1 kHz.
struct FixedBlocks
{
    FixedBlocks(orvalund::Controller& c, std::uint64_t blockSize) : controller(c), size(blockSize)
    {
        Tessvar::PacedBlockThread::Settings s;
        s.blockSize = blockSize;
        thread = std::make_unique<Tessvar::PacedBlockThread>(nullptr, s);
        thread->start([this](std::uint64_t n) { controller.process(empty, empty, n); });
    }

    orvalund::Controller& controller;
    const std::uint64_t size;
    Tessvar::BusReference empty;
    std::unique_ptr<Tessvar::PacedBlockThread> thread;
};

void touchToSend(benchmark::State& state)
{
    const auto blockSize = static_cast<std::uint64_t>(state.range(0));
    const int touches = 500;
    const auto idleFor = std::chrono::seconds(2);

    for (auto _ : state)
    {
        auto probe = std::make_shared<SendProbe>();
        orvalund::ControllerServices services;
        services.ticks = orvalund::TickSource::manual;
        services.midiDevices = std::make_shared<ProbeSystem>(probe);
        orvalund::Controller controller(true, services);
        controller.prepare(44100, blockSize);

        auto& model = controller.getMutableDataModel();
        model.midiOutput.set(probe->getName());
        model.midiOutput.action.perform();
        const auto layers = model.main.session.group.layers.copy();
        probe->controller.store(layers.front()->x.cc.load());

        auto& pad = controller.getMutableViewModel().mainView.xyView;
        // As the mouse event writes it: the value, then the action.
        const auto touch = [&](int value) {
            probe->await(value);
            const auto at = nowNs();
            pad.touchX.value.exchange((float(value) + 0.5f) / 127.0f);
            pad.touchX.action.perform();
            return at;
        };
        // Waits, with a generous watchdog, for the awaited value; 0 when it never came.
        const auto arrival = [&] {
            const auto giveUp = Clock::now() + std::chrono::seconds(1);
            while (probe->arrivedAt.load() == 0 && Clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            return probe->arrivedAt.load();
        };

        FixedBlocks engine(controller, blockSize);

        // The first touch lets the probe learn the sending thread.
        touch(1);
        arrival();

        std::mt19937 random(24);
        std::uniform_int_distribution<int> pauseUs(500, 12'000);
        std::vector<double> latencies;
        latencies.reserve(touches);
        int lost = 0;
        const double cpuBefore = probe->senderCpuSeconds();
        const auto began = Clock::now();
        for (int k = 0; k < touches; ++k)
        {
            std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
            const auto at = touch(10 + k % 100);
            const auto arrived = arrival();
            if (arrived == 0)
                ++lost;
            else
                latencies.push_back(double(arrived - at) / 1000.0);
        }
        const double touchSeconds = std::chrono::duration<double>(Clock::now() - began).count();
        const double touchCpu = probe->senderCpuSeconds() - cpuBefore;

        const double idleBefore = probe->senderCpuSeconds();
        const auto idleBegan = Clock::now();
        std::this_thread::sleep_for(idleFor);
        const double idleSeconds = std::chrono::duration<double>(Clock::now() - idleBegan).count();
        const double idleCpu = probe->senderCpuSeconds() - idleBefore;
        engine.thread->stop();

        std::sort(latencies.begin(), latencies.end());
        state.counters["p50_us"] = percentile(latencies, 0.50);
        state.counters["p99_us"] = percentile(latencies, 0.99);
        state.counters["max_us"] = latencies.empty() ? 0.0 : latencies.back();
        state.counters["lost"] = lost;
        state.counters["cpu_touching_pct"] = 100.0 * touchCpu / touchSeconds;
        state.counters["cpu_idle_pct"] = 100.0 * idleCpu / idleSeconds;
    }
}

} // namespace

BENCHMARK(touchToSend)
    ->Name("EngineThread/touchToSend")
    ->ArgName("fixedBlock")
    ->Arg(512)
    ->Arg(128)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
