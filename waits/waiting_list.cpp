#include "attached_window.h"

#include <QLatin1StringView>

#include <algorithm>

namespace cardbench {

std::vector<TWaitThread*> WaitingThreads;

void EraseFromWaitList(const TWaitThread* thread) noexcept
{
    std::erase(WaitingThreads, thread);
}

void UnlistFailedWait(const TWaitThread* thread) noexcept
{
    EraseFromWaitList(thread);
    try {
        UpdateWaitLabel();
    } catch (...) {
    }
}

void UpdateWaitLabel()
{
    WaitsWindow* window = AttachedWaitsWindow();
    if (!window)
        return;
    if (WaitingThreads.empty()) {
        window->SetWaitLabelCaption(QStringLiteral("No Waiting"));
        return;
    }
    // The label shows CR LF as a line break; every name ends with one.
    QString caption = QStringLiteral("Waiting:\r\n");
    for (const TWaitThread* thread : WaitingThreads) {
        caption += QLatin1StringView(thread->ClassName());
        caption += QLatin1StringView("\r\n");
    }
    window->SetWaitLabelCaption(caption);
}

} // namespace cardbench
