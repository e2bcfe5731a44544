/*
 * Links waiting threads into a list that one raise releases as a whole.
 */
#include "interrupt_line.h"

namespace standin {

IrqData InterruptLine::Wait(std::unique_lock<std::mutex>& lock)
{
    Waiter self;
    self.next = pending_;
    pending_ = &self;
    // Testing this waiter's own flag sends a spurious wakeup back to sleep.
    released_.wait(lock, [&] { return self.released; });
    return self.data;
}

void InterruptLine::Raise(const IrqData& data)
{
    ++raised_;
    for (Waiter* waiter = pending_; waiter != nullptr; waiter = waiter->next) {
        waiter->data = data;
        waiter->released = true;
    }
    pending_ = nullptr;
    released_.notify_all();
}

} // namespace standin
