#pragma once

// Background waits for a card's interrupt. Each wait runs on a thread of its
// own, blocked inside the driver library; when the library returns, the
// thread hands its report to the main thread and waits until it has run
// there. Only the main thread touches the window and WaitingThreads.

#include <QString>

#include <cstdint>
#include <vector>

namespace cardbench {

// What the waits show in the main window. The window implements it.
class WaitsWindow {
public:
    virtual void AppendResultLine(const QString& line) = 0;
    virtual void SetWaitLabelCaption(const QString& caption) = 0;

protected:
    ~WaitsWindow() = default;
};

// Main thread, before the first wait starts.
void AttachWaitsWindow(WaitsWindow* window);
// Main thread, once the event loop has ended: no report runs after this, the
// waiting list is emptied, and threads still blocked in the library are left
// alone (they cannot be joined or cancelled) to end with the process.
void ShutdownWaits();

class TWaitThread {
public:
    virtual ~TWaitThread() = default;

    // Creates a wait of class T on the card, lists it, and starts it.
    template <class T>
    static T* StartWait(std::int32_t card);

    virtual const char* ClassName() const { return "TWaitThread"; }

    std::int32_t FCard = 0;
    std::uint32_t FResult = 0;

protected:
    virtual void Execute();    // the thread body
    virtual void ShowResult(); // runs on the main thread

private:
    static void Start(TWaitThread* thread, std::int32_t card);
};

class TWaitDataThread : public TWaitThread {
public:
    const char* ClassName() const override { return "TWaitDataThread"; }

    std::vector<std::uint8_t> FData;

protected:
    void Execute() override;
    void ShowResult() override;
};

template <class T>
T* TWaitThread::StartWait(std::int32_t card)
{
    T* thread = new T;
    Start(thread, card);
    return thread;
}

// The pending waits, oldest first. Main thread only.
extern std::vector<TWaitThread*> WaitingThreads;

// Rewrites the wait label from WaitingThreads. Main thread only.
void UpdateWaitLabel();

} // namespace cardbench
