#include "wait_threads.h"

#include "attached_window.h"

#include <LORVAN.h>
#include <hex.h>

#include <string>

namespace cardbench {

void TWaitDataThread::Execute()
{
    FData.assign(3, 0);
    FResult = WaitForIRQData(FCard, static_cast<std::uint32_t>(FData.size()), FData.data());
}

// Appends like the plain report: earlier results, the card count and what
// the operator typed into the results pane all stay.
void TWaitDataThread::ShowResult()
{
    if (WaitsWindow* window = AttachedWaitsWindow()) {
        window->AppendResultLine(QStringLiteral("WaitForIRQData got ")
                                 + QString::fromStdString(FormatUnsigned(FResult)));
        // The library fills the bytes only when the wait succeeded.
        if (FResult == 0) {
            window->AppendResultLine(QStringLiteral("Lo the data:"));
            std::string bytes;
            for (std::uint8_t byte : FData) {
                bytes += ' ';
                AppendHex(bytes, byte, 2);
            }
            window->AppendResultLine(QString::fromStdString(bytes));
        }
    }
    RemoveFromWaitList();
}

} // namespace cardbench
