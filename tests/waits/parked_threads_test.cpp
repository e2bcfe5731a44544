// The wait threads' pool after a burst of waits: the threads the burst made
// beyond the few kept end once idle, and the kept ones take the next waits.
// Where parked threads never end (Windows) there is nothing to test here.

#include "detached_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

int ProcessThreads()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::atoi(line.c_str() + 8);
    return -1;
}

// Bodies that hold their thread until the test lets them all go, as waits
// in flight hold theirs.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t running = 0;
    std::size_t done = 0;
    bool open = false;

    static void Body(void* gate)
    {
        auto& g = *static_cast<Gate*>(gate);
        std::unique_lock lock(g.mutex);
        ++g.running;
        g.changed.notify_all();
        g.changed.wait(lock, [&] { return g.open; });
        ++g.done;
        g.changed.notify_all();
    }

    bool Await(std::size_t Gate::*count, std::size_t n)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return this->*count >= n; });
    }
};

template <class Condition>
bool AwaitFor(std::chrono::seconds limit, Condition condition)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

} // namespace

TEST(ParkedWaitThreads, BurstsThreadsBeyondTheKeptFewEndOnceIdleAndTheKeptTakeTheNextBodies)
{
    using cardbench::kKeptParkedThreads;
    const std::size_t burst = kKeptParkedThreads + 8;
    Gate gate;
    for (std::size_t i = 0; i < burst; ++i)
        cardbench::StartDetachedThread(&Gate::Body, &gate);
    ASSERT_TRUE(gate.Await(&Gate::running, burst));
    const int threadsInBurst = ProcessThreads();
    {
        std::lock_guard lock(gate.mutex);
        gate.open = true;
        gate.changed.notify_all();
    }
    ASSERT_TRUE(gate.Await(&Gate::done, burst));

    const auto limit = std::chrono::duration_cast<std::chrono::seconds>(cardbench::kParkedThreadIdleEnd) + 10s;
    EXPECT_TRUE(AwaitFor(limit, [] { return cardbench::ParkedWaitThreads() == kKeptParkedThreads; }))
        << cardbench::ParkedWaitThreads() << " threads still parked";
    // Taken off the pool and actually gone, not only unlisted.
    const int expectedThreads = threadsInBurst - int(burst - kKeptParkedThreads);
    EXPECT_TRUE(AwaitFor(10s, [&] { return ProcessThreads() <= expectedThreads; }))
        << ProcessThreads() << " threads, " << expectedThreads << " expected";

    // The kept ones serve the next waits without making new threads.
    const std::size_t startedBefore = cardbench::WaitThreadsStarted();
    Gate next;
    for (std::size_t i = 0; i < kKeptParkedThreads; ++i)
        cardbench::StartDetachedThread(&Gate::Body, &next);
    ASSERT_TRUE(next.Await(&Gate::running, kKeptParkedThreads));
    EXPECT_EQ(cardbench::WaitThreadsStarted(), startedBefore);
    {
        std::lock_guard lock(next.mutex);
        next.open = true;
        next.changed.notify_all();
    }
    ASSERT_TRUE(next.Await(&Gate::done, kKeptParkedThreads));
}
