// The processing thread's cost of one Control Change: push into the port's queue, then
// the handler pops and sends it (or drops it while the port has no device). A port never
// chosen has no handler: its queue fills once, then each push drops the oldest record.

#include "extras/MIDIPorts.h"

#include <benchmark/benchmark.h>

namespace
{
class NullDevice final : public Tessvar::IMIDIOutputDevice
{
public:
    std::string getName() const override { return "Null"; }
    void sendNow(const std::uint8_t* data, std::size_t size) override
    {
        benchmark::DoNotOptimize(data);
        benchmark::DoNotOptimize(size);
    }
};

class NullSystem final : public Tessvar::IMIDIDeviceSystem
{
public:
    std::vector<Tessvar::MIDIDeviceInfo> getAvailableOutputs() override { return { { "Null", "n" } }; }
    std::unique_ptr<Tessvar::IMIDIOutputDevice> openOutput(const std::string&) override
    {
        return std::make_unique<NullDevice>();
    }
};

void pushControlChange(benchmark::State& state, const char* choice)
{
    Tessvar::MIDIOutput out({ "orvalund-ff" }, std::make_shared<NullSystem>());
    if (choice != nullptr)
        out.setPortByName(0, choice);
    auto& queue = out.dataModelForPort(0).controlChanges;
    std::uint8_t value = 0;
    for (auto _ : state)
    {
        queue.push({ 1, 74, value });
        value = static_cast<std::uint8_t>((value + 1) & 0x7f);
    }
}
} // namespace

BENCHMARK_CAPTURE(pushControlChange, toDevice, "Null");
BENCHMARK_CAPTURE(pushControlChange, discarded, "orvalund-ff");
BENCHMARK_CAPTURE(pushControlChange, notChosen, nullptr);
