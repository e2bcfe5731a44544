#pragma once

#include <atomic>
#include <cstdint>

namespace lorvan {

// A card's first port, as the library serves it. Read by every port call,
// without a lock; it changes only when a rescan has brought the card back at
// other ports, which the card then follows (card_interrupts.cpp).
class PortBase {
public:
    PortBase(std::uint32_t value = 0) : value_(value) {}
    PortBase(const PortBase& other) : value_(other) {}
    PortBase& operator=(const PortBase& other)
    {
        value_.store(other, std::memory_order_relaxed);
        return *this;
    }
    operator std::uint32_t() const { return value_.load(std::memory_order_relaxed); }

    // True if it was elsewhere until now.
    bool MoveTo(std::uint32_t value) const { return value_.exchange(value, std::memory_order_relaxed) != value; }

private:
    mutable std::atomic<std::uint32_t> value_;
};

} // namespace lorvan
