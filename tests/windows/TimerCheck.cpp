// The signalled timer's sleeps and wake-ups on Windows, where the C++ runtime's own atomic
// waits are not the futex they are on Linux. A fixed number of rounds, each a signalled timer
// that is woken one signal at a time and then stopped, the way the pad's frame clock lives.
// A wake-up that is lost leaves the timer asleep: the watchdog then ends the program with
// status 1.

#include "extras/Timer.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{

constexpr int rounds = 300;
constexpr int signalsPerRound = 100;
// Generous: only a timer that sleeps through its wake-up stays this long without progress.
constexpr auto stallLimit = std::chrono::seconds(60);

std::atomic<long> progress { 0 };
std::atomic<bool> finished { false };
std::atomic<int> round { 0 };
std::atomic<int> stage { 0 }; // 1 while waiting for a signalled run, 2 while stopping

void watchdog()
{
    long seen = -1;
    auto since = std::chrono::steady_clock::now();
    while (!finished.load())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const long now = progress.load();
        if (now != seen)
        {
            seen = now;
            since = std::chrono::steady_clock::now();
        }
        else if (std::chrono::steady_clock::now() - since > stallLimit)
        {
            std::printf("FAILED: round %d: %s\n", round.load(),
                        stage.load() == 2 ? "the timer was stopped while asleep and never woke to leave"
                                          : "a signal did not wake the sleeping timer");
            std::fflush(stdout);
            std::_Exit(1);
        }
    }
}

} // namespace

int main()
{
    std::thread guard(watchdog);
    long runsInAll = 0;
    for (int r = 0; r < rounds; ++r)
    {
        round.store(r);
        std::atomic<long> runs { 0 };
        Tessvar::Timer timer;
        timer.setSignalled([&runs] { runs.fetch_add(1); }, 0);
        for (int s = 0; s < signalsPerRound; ++s)
        {
            // Each signal finds the timer going to sleep after the last run, or asleep.
            const long before = runs.load();
            stage.store(1);
            timer.signal();
            while (runs.load() == before)
                std::this_thread::yield();
            progress.fetch_add(1);
        }
        stage.store(2);
        timer.stop();
        progress.fetch_add(1);
        runsInAll += runs.load();
    }
    finished.store(true);
    guard.join();
    if (runsInAll < static_cast<long>(rounds) * signalsPerRound)
    {
        std::printf("FAILED: %ld runs for %d signals\n", runsInAll, rounds * signalsPerRound);
        return 1;
    }
    std::printf("the signalled timer woke for all %d signals and %d stops\n", rounds * signalsPerRound, rounds);
    return 0;
}
