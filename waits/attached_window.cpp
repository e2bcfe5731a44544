/*
 * Holds the one window that waits report to; attaching a non-null window also opens the report
 * channel.
 */
#include "attached_window.h"

#include "report_hand_over.h"

namespace cardbench {

namespace {
WaitsWindow* attachedWindow = nullptr;
}

WaitsWindow* AttachedWaitsWindow()
{
    return attachedWindow;
}

void AttachWaitsWindow(WaitsWindow* window)
{
    attachedWindow = window;
    if (window)
        ReportHandOver::OpenChannel();
}

} // namespace cardbench
