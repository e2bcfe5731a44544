#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace standin {

using IrqData = std::array<std::uint8_t, 3>;

// One card's interrupt line. A raise ends every wait pending at that moment
// and hands each the data bytes as they were then; a wait that starts later
// waits for the next raise. All members are used under the card set's lock.
class InterruptLine {
public:
    // Blocks (releasing lock while blocked) until the next raise; returns the
    // data bytes delivered with it.
    IrqData Wait(std::unique_lock<std::mutex>& lock);
    void Raise(const IrqData& data);
    std::uint32_t RaisedCount() const { return raised_; }

private:
    // A waiter lives on the waiting thread's stack; only Raise unlinks it,
    // so registering needs no allocation and a raise cannot miss one.
    struct Waiter {
        Waiter* next = nullptr;
        bool released = false;
        IrqData data{};
    };

    Waiter* pending_ = nullptr;
    std::condition_variable released_;
    std::uint32_t raised_ = 0;
};

} // namespace standin
