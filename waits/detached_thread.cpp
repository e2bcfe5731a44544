#include "detached_thread.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <system_error>

namespace cardbench {

namespace {

// A wait thread only calls into the driver and hands its report over, so a
// small stack is plenty; untouched stack pages cost address space only, but
// the default 8 MiB per thread adds up with a thousand waits pending.
constexpr std::size_t kWaitThreadStack = 256 * 1024;

std::atomic<int> failNextStart{0};

void ThrowIfFailed(int error)
{
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "Cannot start a wait thread");
}

// Owns a pthread attribute set for the length of one start.
class ThreadAttributes {
public:
    ThreadAttributes() { ThrowIfFailed(pthread_attr_init(&attributes_)); }
    ~ThreadAttributes() { pthread_attr_destroy(&attributes_); }
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;
    pthread_attr_t* get() { return &attributes_; }

private:
    pthread_attr_t attributes_;
};

} // namespace

void StartDetachedThread(void* (*body)(void*), void* arg)
{
    ThrowIfFailed(failNextStart.exchange(0));
    ThreadAttributes attributes;
    ThrowIfFailed(pthread_attr_setdetachstate(attributes.get(), PTHREAD_CREATE_DETACHED));
    const std::size_t stack = std::max<std::size_t>(kWaitThreadStack, PTHREAD_STACK_MIN);
    ThrowIfFailed(pthread_attr_setstacksize(attributes.get(), stack));
    pthread_t thread;
    ThrowIfFailed(pthread_create(&thread, attributes.get(), body, arg));
}

void NameThisThread(const char* name)
{
    pthread_setname_np(pthread_self(), name);
}

void FailNextThreadStartForTesting(int error)
{
    failNextStart.store(error);
}

} // namespace cardbench
