#pragma once

// The x86 port instructions, one tiny function per width. The calling thread
// must hold an ioperm grant for the ports touched, or the CPU faults.

#include <cstdint>

namespace lorvan::io {

inline std::uint8_t inb(std::uint16_t port)
{
    std::uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
    return value;
}

inline std::uint16_t inw(std::uint16_t port)
{
    std::uint16_t value;
    asm volatile("inw %w1, %w0" : "=a"(value) : "Nd"(port));
    return value;
}

inline std::uint32_t inl(std::uint16_t port)
{
    std::uint32_t value;
    asm volatile("inl %w1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

inline void outb(std::uint16_t port, std::uint8_t value)
{
    asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

inline void outw(std::uint16_t port, std::uint16_t value)
{
    asm volatile("outw %w0, %w1" : : "a"(value), "Nd"(port));
}

inline void outl(std::uint16_t port, std::uint32_t value)
{
    asm volatile("outl %0, %w1" : : "a"(value), "Nd"(port));
}

} // namespace lorvan::io
