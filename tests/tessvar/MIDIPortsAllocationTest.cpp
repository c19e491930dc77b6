// Pushing a Control Change into a port and sending it allocates nothing once the queue has
// warmed up.

#include "extras/MIDIPorts.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
// Only counts, so that it allocates nothing itself.
class CountingDevice final : public Tessvar::IMIDIOutputDevice
{
public:
    std::string getName() const override { return "Counter"; }
    void sendNow(const std::uint8_t* data, std::size_t size) override
    {
        ++messages;
        lastStatus = size > 0 ? data[0] : 0;
    }
    static inline std::size_t messages = 0;
    static inline std::uint8_t lastStatus = 0;
};

class CountingSystem final : public Tessvar::IMIDIDeviceSystem
{
public:
    std::vector<Tessvar::MIDIDeviceInfo> getAvailableOutputs() override { return { { "Counter", "c" } }; }
    std::unique_ptr<Tessvar::IMIDIOutputDevice> openOutput(const std::string&) override
    {
        return std::make_unique<CountingDevice>();
    }
};
} // namespace

TEST(MIDIOutputAllocation, PushingAControlChangeAllocatesNothing)
{
    for (const char* choice : { "Counter", "orvalund-ff" })
    {
        SCOPED_TRACE(choice);
        Tessvar::MIDIOutput out({ "orvalund-ff" }, std::make_shared<CountingSystem>());
        out.setPortByName(0, choice);
        auto& queue = out.dataModelForPort(0).controlChanges;
        CountingDevice::messages = 0;

        {
            AllocationCounter counter;
            for (int i = 0; i < 10000; ++i)
                queue.push({ 1, 74, std::uint8_t(i & 0x7f) });
            EXPECT_EQ(counter.count(), 0u);
        }
        const bool sends = std::string(choice) == "Counter";
        EXPECT_EQ(CountingDevice::messages, sends ? 10000u : 0u);
        if (sends)
        {
            EXPECT_EQ(CountingDevice::lastStatus, 0xB0);
        }
    }
}

// A queue that nobody drains stays at its size: pushing into it, full or not, allocates nothing
// from the first push on.
TEST(MIDIOutputAllocation, AFullQueueDropsWithoutAllocating)
{
    Tessvar::MessageQueue<Tessvar::ControlChange> queue; // nothing subscribed: records stay
    const std::size_t n = Tessvar::MessageQueue<Tessvar::ControlChange>::capacity;
    {
        AllocationCounter counter;
        for (std::size_t i = 0; i < 10 * n; ++i)
            queue.push({ 1, 1, std::uint8_t(i & 0x7f) });
        while (!queue.isEmpty())
            queue.pop();
        EXPECT_EQ(counter.count(), 0u);
    }
    EXPECT_EQ(queue.droppedCount(), 9 * n);

    // System-exclusive records made beforehand are moved in, also past the full queue.
    Tessvar::MessageQueue<Tessvar::SysExMessage> sysEx;
    std::vector<Tessvar::SysExMessage> made(2 * n, Tessvar::SysExMessage { { 1, 2, 3 } });
    {
        AllocationCounter counter;
        for (auto& record : made)
            sysEx.push(std::move(record));
        EXPECT_EQ(counter.count(), 0u);
    }
    EXPECT_EQ(sysEx.droppedCount(), n);
    EXPECT_EQ(sysEx.pop().bytes, (std::vector<std::uint8_t> { 1, 2, 3 }));
}
