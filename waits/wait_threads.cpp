// SKELETON: replaced by the real implementation (in progress).
#include "wait_threads.h"

namespace cardbench {

std::vector<TWaitThread*> WaitingThreads;
void AttachWaitsWindow(WaitsWindow*) {}
void ShutdownWaits() {}
void TWaitThread::Execute() {}
void TWaitThread::ShowResult() {}
void TWaitThread::Start(TWaitThread*, std::int32_t) {}
void TWaitDataThread::Execute() {}
void TWaitDataThread::ShowResult() {}
void UpdateWaitLabel() {}

} // namespace cardbench
