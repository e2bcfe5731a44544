#pragma once

#include "detached_thread.h"

#include <cstdint>
#include <exception>
#include <memory>

namespace cardbench {

// A wait for a card's interrupt, on a thread of its own. The thread blocks in
// the driver library; when the library returns, it hands its report to the
// main thread, waits until the report has run there, and frees the wait.
class TWaitThread {
public:
    virtual ~TWaitThread() = default;

    // Main thread, with the report channel open (ReportHandOver::Open).
    // Creates a wait of class T on the card, lists it, and starts its thread.
    // Returns nothing: from then on the wait belongs to its thread, which
    // frees it once it has been reported. The entry in WaitingThreads is the
    // only way to reach it, valid for as long as it is listed.
    // If the thread cannot be started the entry leaves the list again, the
    // wait is freed, and std::system_error is thrown. Throws
    // std::logic_error when the channel is not open, as the report would
    // then have nowhere to go.
    template <class T>
    static void StartWait(std::int32_t card, ThreadStarter startThread = StartDetachedThread)
    {
        Start(std::make_unique<T>(), card, startThread);
    }

    virtual const char* ClassName() const { return "TWaitThread"; }

    std::int32_t FCard = 0;
    std::uint32_t FResult = 0;

protected:
    virtual void Execute();    // the thread body
    virtual void ShowResult(); // runs on the main thread

    // Takes every entry of this wait off WaitingThreads and rewrites the
    // label. Main thread only.
    void RemoveFromWaitList();

private:
    friend class ReportHandOver;

    static void Start(std::unique_ptr<TWaitThread> wait, std::int32_t card,
                      ThreadStarter startThread);
    static void ThreadMain(void* wait) noexcept; // the worker's entry

    // Set on the worker when the library wait failed by an exception instead
    // of returning; the main thread then reports the failure instead.
    std::exception_ptr FFailure;
};

} // namespace cardbench
