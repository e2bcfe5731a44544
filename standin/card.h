#pragma once

#include "interrupt_line.h"

#include <array>
#include <cstdint>

namespace standin {

// The register map of one simulated card, 32 byte ports from its base.
namespace reg {
inline constexpr std::uint32_t kPortCount = 0x20;
inline constexpr std::uint32_t kLastPlain = 0x1A; // 00..1A: plain byte registers
inline constexpr std::uint32_t kTimer = 0x1B;     // n: interrupt every n x 10 ms, 0 = off
inline constexpr std::uint32_t kData = 0x1C;      // 1C..1E: bytes delivered with the interrupt
inline constexpr std::uint32_t kRaise = 0x1F;     // write: raise; read: count raised (low byte)
} // namespace reg

// One card's register file and interrupt line. Used under the card set's lock.
class Card {
public:
    Card(std::uint32_t id, std::uint32_t base) : id_(id), base_(base) {}

    std::uint32_t Id() const { return id_; }
    std::uint32_t Base() const { return base_; }
    bool Decodes(std::uint32_t port) const { return port - base_ < reg::kPortCount; }

    std::uint8_t Read(std::uint32_t offset) const;
    // Writing the timer register is handled here as a plain store; the caller
    // reschedules the timer from TimerPeriod().
    void Write(std::uint32_t offset, std::uint8_t value);

    std::uint8_t TimerPeriod() const { return registers_[reg::kTimer]; }
    void RaiseInterrupt();
    InterruptLine& Interrupt() { return interrupt_; }

private:
    std::uint32_t id_;
    std::uint32_t base_;
    std::array<std::uint8_t, reg::kPortCount> registers_{};
    InterruptLine interrupt_;
};

} // namespace standin
