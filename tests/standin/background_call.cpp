#include "background_call.h"

#include <fstream>
#include <string>
#include <unistd.h>

namespace {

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

} // namespace

BackgroundCall::BackgroundCall(std::function<std::uint32_t()> call)
    : shared_(std::make_shared<Shared>())
{
    std::unique_lock lock(shared_->mutex);
    thread_ = std::thread([shared = shared_, call = std::move(call)] {
        {
            std::lock_guard lock(shared->mutex);
            shared->tid = static_cast<int>(gettid());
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
