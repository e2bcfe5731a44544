#pragma once

#include <wait_threads.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <thread>

// A plain wait that tells the test when its report runs and when it is freed.
class ProbeWait : public cardbench::TWaitThread {
public:
    ~ProbeWait() override;

    // Runs on the main thread before the plain report; may throw.
    static std::function<void(ProbeWait&)> onReport;

    static void Reset();
    static std::size_t Destroyed();
    static bool AwaitDestroyed(std::size_t count,
                               std::chrono::milliseconds timeout = std::chrono::seconds(5));
    static std::thread::id LastDestroyingThread();

protected:
    void ShowResult() override;
};
