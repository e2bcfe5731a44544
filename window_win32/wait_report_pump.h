#pragma once

#include <atomic>

#include <windows.h>

namespace cardbench {

// Runs the interrupt waits' reports on the Win32 message loop. A worker's
// wake-up (Wake) posts kMessage to the window; when the loop delivers it,
// modal loops included (a MessageBox's too) and never in the middle of
// another handler, the reports handed over run there, a slice at a time.
class WaitReportPump {
public:
    static constexpr UINT kMessage = WM_APP + 1;

    explicit WaitReportPump(HWND window) : window_(window) {}

    // Any thread. At most one message is waiting at a time. Throws when the
    // message cannot be posted (the thread's queue is full); the hand-over
    // then tries again a little later.
    void Wake();

    // Main thread, when the window receives kMessage. True when reports are
    // left for the next message, which is already posted.
    bool RunReports();

private:
    HWND window_;
    std::atomic<bool> posted_{false};
};

} // namespace cardbench
