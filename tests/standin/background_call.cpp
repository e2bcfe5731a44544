#include "background_call.h"

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fstream>
#include <unistd.h>
#endif

namespace {

int CurrentThreadId()
{
#ifdef _WIN32
    return static_cast<int>(GetCurrentThreadId());
#else
    return static_cast<int>(gettid());
#endif
}

#ifndef _WIN32
// The scheduler state of one of this process's threads, from Linux's
// /proc/self/task/<tid>/stat: 'R' running, 'S' sleeping, ... ('?' unknown).
char ThreadState(int tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const auto nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos || nameEnd + 2 >= text.size())
        return '?';
    return text[nameEnd + 2];
}
#endif

} // namespace

BackgroundCall::BackgroundCall(std::function<std::uint32_t()> call)
    : shared_(std::make_shared<Shared>())
{
    std::unique_lock lock(shared_->mutex);
    thread_ = std::thread([shared = shared_, call = std::move(call)] {
        {
            std::lock_guard lock(shared->mutex);
            shared->tid = CurrentThreadId();
            shared->started = std::chrono::steady_clock::now();
        }
        shared->finished.notify_all();
        const std::uint32_t status = call();
        std::lock_guard lock(shared->mutex);
        shared->status = status;
        shared->done = true;
        shared->finished.notify_all();
    });
    shared_->finished.wait(lock, [&] { return shared_->tid != 0; });
}

BackgroundCall::~BackgroundCall()
{
    if (Finished())
        thread_.join();
    else
        thread_.detach();
}

bool BackgroundCall::AwaitFinished(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(shared_->mutex);
    return shared_->finished.wait_for(lock, timeout, [&] { return shared_->done; });
}

bool BackgroundCall::Finished() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->done;
}

std::uint32_t BackgroundCall::Status() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->status;
}

#ifdef _WIN32

bool BackgroundCall::AwaitBlocked(std::chrono::milliseconds timeout)
{
    // Windows shows a program no thread's scheduling state (and wine reports
    // none at all). Here a call counts as blocked once it has gone on for
    // half a second after its thread started: far longer than a thread needs
    // to get into the library's wait, even emulated on a busy machine.
    constexpr auto kSettleTime = std::chrono::milliseconds(500);
    std::chrono::steady_clock::time_point started;
    {
        std::lock_guard lock(shared_->mutex);
        started = shared_->started;
    }
    const auto blockedBy = started + kSettleTime;
    if (blockedBy > std::chrono::steady_clock::now() + timeout)
        return false;
    std::this_thread::sleep_until(blockedBy);
    return !Finished();
}

#else

bool BackgroundCall::AwaitBlocked(std::chrono::milliseconds timeout)
{
    // Sleeping at two looks 10 ms apart: a thread only held up for a moment
    // on the library's lock, before its wait is registered, is awake again.
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int tid;
    {
        std::lock_guard lock(shared_->mutex);
        tid = shared_->tid;
    }
    bool sleptBefore = false;
    while (std::chrono::steady_clock::now() < deadline) {
        if (Finished())
            return false;
        const bool sleeping = ThreadState(tid) == 'S';
        if (sleeping && sleptBefore)
            return !Finished();
        sleptBefore = sleeping;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

#endif
