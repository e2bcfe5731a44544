#include "wait_data_thread.h"

#include "report_hand_over.h"
#include "waits_window.h"

#include <LORVAN.h>
#include <hex.h>

#include <string>

namespace cardbench {

void TWaitDataThread::Execute()
{
    FData.assign(3, 0);
    FResult = WaitForIRQData(FCard, static_cast<std::uint32_t>(FData.size()), FData.data());
}

// The results pane is the operator's only record: the card count, earlier
// results and any notes typed there. Replacing its text would throw all of
// that away, so this report adds its lines below, as the plain one does.
void TWaitDataThread::ShowResult()
{
    if (WaitsWindow* window = ReportHandOver::Window()) {
        window->AppendResultLine("WaitForIRQData got " + FormatUnsigned(FResult));
        // The library fills the bytes only when the wait succeeded.
        if (FResult == 0) {
            window->AppendResultLine("Lo the data:");
            std::string bytes;
            for (std::uint8_t byte : FData) {
                bytes += ' ';
                AppendHex(bytes, byte, 2);
            }
            window->AppendResultLine(bytes);
        }
    }
    RemoveFromWaitList();
}

} // namespace cardbench
