// From the pad's touch to the Control Change leaving for the MIDI output, through an engine
// thread on the real steady clock: the application's (blocks of 512 samples, and an early block
// when a touch comes), and for comparison plain blocks of 512 samples (the application before
// it answered touches) and of 128. This thread stands in for the message thread: it writes the
// pad's X touch into the view model as a mouse event does, at random moments, and a device
// double notes when the engine thread hands it the X controller's new value. Counters: the
// latency's median, 99th percentile and maximum in microseconds, touches whose message never
// came, and the engine thread's CPU time in percent of one core and its wake-ups per second
// while the touches come (one every 6 ms on average) and while nothing happens.

#include "app/engine/Controller.h"
#include "extras/MIDIPorts.h"
#include "extras/PacedBlockThread.h"
#include "hosts/standalone/EngineThread.h"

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

// The steady clock, counting the waits that ended.
class CountingClock final : public Tessvar::IBlockClock
{
public:
    std::chrono::nanoseconds now() override { return steady.now(); }
    void waitUntil(std::chrono::nanoseconds deadline) override
    {
        steady.waitUntil(deadline);
        waits.fetch_add(1);
    }
    void wake() override { steady.wake(); }
    void interrupt() override { steady.interrupt(); }

    std::atomic<std::uint64_t> waits { 0 };

private:
    Tessvar::SteadyBlockClock steady;
};

enum class Engine
{
    application,
    fixed512,
    fixed128,
};

// The engine thread under test, started.
class EngineUnderTest
{
public:
    EngineUnderTest(orvalund::Controller& controller, Engine engine)
    {
        if (engine == Engine::application)
        {
            application = std::make_unique<orvalund::EngineThread>(controller, clock);
            application->start();
            return;
        }
        Tessvar::PacedBlockThread::Settings s;
        s.blockSize = engine == Engine::fixed512 ? 512 : 128;
        controller.prepare(s.sampleRate, s.blockSize);
        fixed = std::make_unique<Tessvar::PacedBlockThread>(clock, s);
        fixed->start([&controller, this](std::uint64_t n) { controller.process(empty, empty, n); });
    }

    void stop()
    {
        if (application != nullptr)
            application->stop();
        if (fixed != nullptr)
            fixed->stop();
    }

    std::uint64_t wakes() const { return clock->waits.load(); }

private:
    const std::shared_ptr<CountingClock> clock = std::make_shared<CountingClock>();
    std::unique_ptr<orvalund::EngineThread> application;
    Tessvar::BusReference empty;
    std::unique_ptr<Tessvar::PacedBlockThread> fixed;
};

void touchToSend(benchmark::State& state, Engine engineKind)
{
    const int touches = 500;
    const auto idleFor = std::chrono::seconds(2);

    for (auto _ : state)
    {
        auto probe = std::make_shared<SendProbe>();
        orvalund::ControllerServices services;
        services.ticks = orvalund::TickSource::manual;
        services.midiDevices = std::make_shared<ProbeSystem>(probe);
        orvalund::Controller controller(true, services);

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

        EngineUnderTest engine(controller, engineKind);

        // The first touch lets the probe learn the sending thread.
        touch(1);
        arrival();

        std::mt19937 random(24);
        std::uniform_int_distribution<int> pauseUs(500, 12'000);
        std::vector<double> latencies;
        latencies.reserve(touches);
        int lost = 0;
        const double cpuBefore = probe->senderCpuSeconds();
        const auto wakesBefore = engine.wakes();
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
        const auto touchWakes = engine.wakes() - wakesBefore;

        const double idleBefore = probe->senderCpuSeconds();
        const auto idleWakesBefore = engine.wakes();
        const auto idleBegan = Clock::now();
        std::this_thread::sleep_for(idleFor);
        const double idleSeconds = std::chrono::duration<double>(Clock::now() - idleBegan).count();
        const double idleCpu = probe->senderCpuSeconds() - idleBefore;
        const auto idleWakes = engine.wakes() - idleWakesBefore;
        engine.stop();

        std::sort(latencies.begin(), latencies.end());
        state.counters["p50_us"] = percentile(latencies, 0.50);
        state.counters["p99_us"] = percentile(latencies, 0.99);
        state.counters["max_us"] = latencies.empty() ? 0.0 : latencies.back();
        state.counters["lost"] = lost;
        state.counters["cpu_touching_pct"] = 100.0 * touchCpu / touchSeconds;
        state.counters["cpu_idle_pct"] = 100.0 * idleCpu / idleSeconds;
        state.counters["wakes_touching_per_s"] = double(touchWakes) / touchSeconds;
        state.counters["wakes_idle_per_s"] = double(idleWakes) / idleSeconds;
    }
}

} // namespace

BENCHMARK_CAPTURE(touchToSend, application, Engine::application)
    ->Name("EngineThread/touchToSend/application")
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(touchToSend, fixed512, Engine::fixed512)
    ->Name("EngineThread/touchToSend/fixedBlocks512")
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(touchToSend, fixed128, Engine::fixed128)
    ->Name("EngineThread/touchToSend/fixedBlocks128")
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
