/*
 * Counts freed waits and notes the last freeing thread in one mutex-guarded record, which tests
 * read or block on while workers destroy their waits.
 */
#include "probe_wait.h"

#include <condition_variable>
#include <mutex>

namespace {

struct Record {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t destroyed = 0;
    std::thread::id lastDestroyer;
};

Record& R()
{
    static Record* const record = new Record; // outlives late workers
    return *record;
}

} // namespace

std::function<void(ProbeWait&)> ProbeWait::onReport;

ProbeWait::~ProbeWait()
{
    Record& r = R();
    std::lock_guard lock(r.mutex);
    ++r.destroyed;
    r.lastDestroyer = std::this_thread::get_id();
    r.changed.notify_all();
}

void ProbeWait::ShowResult()
{
    // A hook that throws skips the plain report below, so no result line is written.
    if (onReport)
        onReport(*this);
    TWaitThread::ShowResult();
}

void ProbeWait::Reset()
{
    onReport = nullptr;
    std::lock_guard lock(R().mutex);
    R().destroyed = 0;
    R().lastDestroyer = {};
}

std::size_t ProbeWait::Destroyed()
{
    std::lock_guard lock(R().mutex);
    return R().destroyed;
}

bool ProbeWait::AwaitDestroyed(std::size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(R().mutex);
    // The count runs on since Reset(): after two freed waits, a test expecting one more must pass
    // 3, not 1.
    return R().changed.wait_for(lock, timeout, [&] { return R().destroyed >= count; });
}

std::thread::id ProbeWait::LastDestroyingThread()
{
    std::lock_guard lock(R().mutex);
    return R().lastDestroyer;
}
