#pragma once

// The stand-in driver's simulated hardware: two cards on an otherwise empty
// I/O bus.
//
//   card  id        base  ports
//   0     CA7D0001  300h  300h..31Fh
//   1     CA7D0002  320h  320h..33Fh
//
// Port accesses of 16 and 32 bits touch consecutive byte ports, low byte
// first, as x86 port I/O does; so a 32-bit write at 1Ch stores the three data
// bytes before the write of 1Fh raises the interrupt. Ports that belong to no
// card read FFh per byte (the open bus) and ignore writes.

#include "card.h"
#include "interrupt_timer.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

namespace standin {

class CardSet {
public:
    // Created on first use and never destroyed: a process may exit while
    // threads are still blocked in a wait or the timer thread sleeps.
    static CardSet& Instance();

    std::int32_t Count() const { return static_cast<std::int32_t>(cards_.size()); }
    const Card* Find(std::int32_t index) const;

    // bytes is 1, 2 or 4.
    std::uint32_t Read(std::uint32_t port, unsigned bytes);
    void Write(std::uint32_t port, unsigned bytes, std::uint32_t value);

    // Blocks until the card's next interrupt and returns its data bytes;
    // nothing at once when there is no such card.
    std::optional<IrqData> WaitForInterrupt(std::int32_t index);

private:
    CardSet();

    std::uint8_t ReadByte(std::uint32_t port);
    void WriteByte(std::uint32_t port, std::uint8_t value);
    std::size_t Decoding(std::uint32_t port) const; // cards_.size() for none

    std::mutex lock_;
    std::array<Card, 2> cards_;
    InterruptTimer timer_;
};

} // namespace standin
