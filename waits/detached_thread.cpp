#include "detached_thread.h"

#include "new_thread.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace cardbench {

namespace {

// One thread and the body it runs next; nullptr while it is parked.
struct Worker {
    void (*body)(void*) = nullptr;
    void* context = nullptr;
    std::condition_variable handedOver;
};

struct Parked {
    std::mutex mutex;
    std::vector<Worker*> idle; // most recently parked last
    std::size_t started = 0;   // threads made so far
};

// Never destroyed: parked threads still wait on it while the process exits.
Parked& P()
{
    static Parked* const parked = new Parked;
    return *parked;
}

void RunWorker(void* parked)
{
    auto* const worker = static_cast<Worker*>(parked);
    Parked& p = P();
    std::unique_lock lock(p.mutex);
    for (;;) {
        void (*const body)(void*) = worker->body;
        void* const context = worker->context;
        lock.unlock();
        body(context);
        lock.lock();
        worker->body = nullptr;
        try {
            p.idle.push_back(worker);
        } catch (...) {
            delete worker; // no room to park it: this thread ends instead
            return;
        }
        const auto handedOver = [&] { return worker->body != nullptr; };
        // Parked ones are taken most recent first, so the ones beyond the
        // kept few are those a burst left behind: they idle out and end. One
        // within the kept few stays there (the pool only shrinks beneath
        // it) and sleeps without timing out.
        if (!kParkedThreadsEnd || p.idle.size() <= kKeptParkedThreads
            || worker->handedOver.wait_for(lock, kParkedThreadIdleEnd, handedOver)
            || p.idle.size() <= kKeptParkedThreads) {
            worker->handedOver.wait(lock, handedOver);
            continue;
        }
        p.idle.erase(std::find(p.idle.begin(), p.idle.end(), worker));
        lock.unlock();
        delete worker;
        return;
    }
}

} // namespace

std::size_t ParkedWaitThreads()
{
    std::lock_guard lock(P().mutex);
    return P().idle.size();
}

std::size_t WaitThreadsStarted()
{
    std::lock_guard lock(P().mutex);
    return P().started;
}

void StartDetachedThread(void (*body)(void*), void* context)
{
    Parked& p = P();
    {
        std::lock_guard lock(p.mutex);
        if (!p.idle.empty()) {
            Worker* const worker = p.idle.back();
            p.idle.pop_back();
            worker->body = body;
            worker->context = context;
            worker->handedOver.notify_one();
            return;
        }
    }
    auto* const worker = new Worker;
    worker->body = body;
    worker->context = context;
    try {
        StartNewThread(RunWorker, worker);
    } catch (...) {
        delete worker;
        throw;
    }
    std::lock_guard lock(p.mutex);
    ++p.started;
}

} // namespace cardbench
