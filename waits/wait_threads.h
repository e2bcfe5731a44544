#pragma once

// Background waits for a card's interrupt. Each wait runs on a thread of its
// own, blocked inside the driver library; when the library returns, the
// thread hands its report to the main thread and waits until it has run
// there. Only the main thread touches the window and WaitingThreads.

#include <QString>

#include <cstdint>
#include <exception>
#include <vector>

namespace cardbench {

// What the waits show in the main window. The window implements it.
class WaitsWindow {
public:
    virtual void AppendResultLine(const QString& line) = 0;
    virtual void SetWaitLabelCaption(const QString& caption) = 0;

    // A wait that could not be reported: its library call or its report
    // failed by an exception. Its entry has already left the list and its
    // thread has been let go when this runs (main thread, from the event
    // loop, never inside another handler). The window shows it through its
    // error report; it may open a modal box, and reports of other waits keep
    // arriving behind it. Without an override nothing is shown.
    virtual void ReportWaitFailure(const std::exception& error) { (void)error; }

protected:
    ~WaitsWindow() = default;
};

// Main thread, before the first wait starts; nullptr detaches the window.
void AttachWaitsWindow(WaitsWindow* window);
// Main thread, once the event loop has ended: no report runs after this, the
// waiting list is emptied, and threads still blocked in the library are left
// alone (they cannot be joined or cancelled) to end with the process; a
// thread that comes back from the library later frees itself unreported.
void ShutdownWaits();

class TWaitThread {
public:
    virtual ~TWaitThread() = default;

    // Creates a wait of class T on the card, lists it, and starts it. If no
    // thread can be started the entry leaves the list again, the object is
    // freed and std::system_error is thrown. Main thread only.
    template <class T>
    static T* StartWait(std::int32_t card);

    virtual const char* ClassName() const { return "TWaitThread"; }

    std::int32_t FCard = 0;
    std::uint32_t FResult = 0;

protected:
    virtual void Execute();    // the thread body
    virtual void ShowResult(); // runs on the main thread

    // Takes every entry of this wait off WaitingThreads. Main thread only.
    void RemoveFromWaitList();

private:
    friend class ReportHandOver;

    static void Start(TWaitThread* thread, std::int32_t card);
    static void* ThreadMain(void* thread); // the worker's entry

    // Set on the worker when the library wait failed by an exception instead
    // of returning; the main thread then reports the failure instead.
    std::exception_ptr FFailure;
};

class TWaitDataThread : public TWaitThread {
public:
    const char* ClassName() const override { return "TWaitDataThread"; }

    // Empty until the wait starts, then the three bytes sent with the interrupt.
    std::vector<std::uint8_t> FData;

protected:
    void Execute() override;
    void ShowResult() override;
};

template <class T>
T* TWaitThread::StartWait(std::int32_t card)
{
    T* thread = new T;
    Start(thread, card); // frees the object if it throws
    return thread;
}

// The pending waits, oldest first. Main thread only.
extern std::vector<TWaitThread*> WaitingThreads;

// Rewrites the wait label from WaitingThreads. Main thread only.
void UpdateWaitLabel();

} // namespace cardbench
