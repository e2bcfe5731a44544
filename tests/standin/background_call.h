#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// A driver call made on a thread of its own, so that a test can tell whether
// it blocks and still ends when it does (a call left blocked is detached; the
// library allows the process to exit with waits pending).
class BackgroundCall {
public:
    explicit BackgroundCall(std::function<std::uint32_t()> call);
    ~BackgroundCall();
    BackgroundCall(const BackgroundCall&) = delete;
    BackgroundCall& operator=(const BackgroundCall&) = delete;

    // True once the call has returned; false if it has not within the time-out.
    bool AwaitFinished(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    bool Finished() const;
    std::uint32_t Status() const;

    // True once the thread sleeps in the kernel (that is, blocked inside the
    // call) and has not returned; false if it returned or did not block in time.
    // On Windows: true if it has not returned half a second after it started.
    bool AwaitBlocked(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // The thread's id (Linux: its tid under /proc/self/task), known from the start.
    int Tid() const { return shared_->tid; }

private:
    struct Shared {
        mutable std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        std::uint32_t status = 0;
        int tid = 0;
        std::chrono::steady_clock::time_point started;
    };

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};
