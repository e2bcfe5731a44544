/*
 * Stores bytes per offset, except that kRaise triggers the interrupt line instead of storing.
 */
#include "card.h"

namespace standin {

// Offset must be below kPortCount; CardSet ensures it through Decodes.
std::uint8_t Card::Read(std::uint32_t offset) const
{
    if (offset == reg::kRaise)
        return static_cast<std::uint8_t>(interrupt_.RaisedCount());
    return registers_[offset];
}

void Card::Write(std::uint32_t offset, std::uint8_t value)
{
    if (offset == reg::kRaise)
        RaiseInterrupt();
    else
        registers_[offset] = value;
}

void Card::RaiseInterrupt()
{
    interrupt_.Raise({registers_[reg::kData], registers_[reg::kData + 1], registers_[reg::kData + 2]});
}

} // namespace standin
