// The LORVAN C interface of the stand-in library, over the simulated cards.
// Reads at 8 bits return the byte in the low half of the 16-bit result.
// A card index that does not exist makes queries and waits return
// status::kNoSuchCard, relative reads all ones and relative writes nothing.

#include "card_set.h"
#include "status.h"

#include <LORVAN.h>

#include <algorithm>

namespace {

using standin::CardSet;

constexpr std::uint32_t kAllOnes = 0xFFFFFFFF;
constexpr std::uint32_t kDataBytes = 3;

// Bytes must be 1, 2 or 4; 0 would shift by the full 32 bits below.
std::uint32_t RelativeRead(std::int32_t card, std::uint32_t port, unsigned bytes)
{
    CardSet& cards = CardSet::Instance();
    const standin::Card* found = cards.Find(card);
    // All ones in the width asked for: 1 byte shifts by 24 and gives FFh, 2 bytes give FFFFh, 4
    // shift by nothing.
    if (!found)
        return kAllOnes >> (32 - 8 * bytes);
    // The port is not confined to the card: card 0 with port 24h reads 324h, which belongs to card
    // 1.
    return cards.Read(found->Base() + port, bytes);
}

void RelativeWrite(std::int32_t card, std::uint32_t port, unsigned bytes, std::uint32_t value)
{
    CardSet& cards = CardSet::Instance();
    if (const standin::Card* found = cards.Find(card))
        cards.Write(found->Base() + port, bytes, value);
}

} // namespace

extern "C" {

int32_t LORVAN_CALL GetNumCards(void)
{
    return CardSet::Instance().Count();
}

uint32_t LORVAN_CALL QueryCardID(int32_t card, uint32_t* id)
{
    // Find runs without the lock here, which works because the number of cards, their ids and
    // their bases stay fixed after construction.
    const standin::Card* found = CardSet::Instance().Find(card);
    if (!found)
        return standin::status::kNoSuchCard;
    // The card is checked first, so a missing card with a null pointer reports kNoSuchCard.
    if (!id)
        return standin::status::kBadArgument;
    *id = found->Id();
    return standin::status::kOk;
}

uint32_t LORVAN_CALL QueryCardBase(int32_t card, uint32_t* base)
{
    const standin::Card* found = CardSet::Instance().Find(card);
    if (!found)
        return standin::status::kNoSuchCard;
    if (!base)
        return standin::status::kBadArgument;
    *base = found->Base();
    return standin::status::kOk;
}

// A wide access may cross from one card to the next: OutPort at 31Fh raises card 0's interrupt
// with its low byte, then stores the high byte in card 1's first register.
void LORVAN_CALL OutPortB(uint32_t port, uint8_t value) { CardSet::Instance().Write(port, 1, value); }
void LORVAN_CALL OutPort(uint32_t port, uint16_t value) { CardSet::Instance().Write(port, 2, value); }
void LORVAN_CALL OutPortL(uint32_t port, uint32_t value) { CardSet::Instance().Write(port, 4, value); }

uint16_t LORVAN_CALL InPortB(uint32_t port)
{
    return static_cast<uint16_t>(CardSet::Instance().Read(port, 1));
}

uint16_t LORVAN_CALL InPort(uint32_t port)
{
    return static_cast<uint16_t>(CardSet::Instance().Read(port, 2));
}

uint32_t LORVAN_CALL InPortL(uint32_t port) { return CardSet::Instance().Read(port, 4); }

void LORVAN_CALL RelOutPortB(int32_t card, uint32_t port, uint8_t value) { RelativeWrite(card, port, 1, value); }
void LORVAN_CALL RelOutPort(int32_t card, uint32_t port, uint16_t value) { RelativeWrite(card, port, 2, value); }
void LORVAN_CALL RelOutPortL(int32_t card, uint32_t port, uint32_t value) { RelativeWrite(card, port, 4, value); }

// A missing card reads as 00FFh here, not FFFFh, because the all-ones value is cut to one byte
// first.
uint16_t LORVAN_CALL RelInPortB(int32_t card, uint32_t port)
{
    return static_cast<uint16_t>(RelativeRead(card, port, 1));
}

uint16_t LORVAN_CALL RelInPort(int32_t card, uint32_t port)
{
    return static_cast<uint16_t>(RelativeRead(card, port, 2));
}

uint32_t LORVAN_CALL RelInPortL(int32_t card, uint32_t port) { return RelativeRead(card, port, 4); }

uint32_t LORVAN_CALL WaitForIRQ(int32_t card)
{
    // Tests only whether an interrupt was delivered, so three zero data bytes still count as kOk.
    return CardSet::Instance().WaitForInterrupt(card) ? standin::status::kOk
                                                      : standin::status::kNoSuchCard;
}

uint32_t LORVAN_CALL WaitForIRQData(int32_t card, uint32_t count, uint8_t* data)
{
    CardSet& cards = CardSet::Instance();
    if (!cards.Find(card))
        return standin::status::kNoSuchCard;
    // Checked before the wait, so that a bad call returns at once instead of blocking until a
    // raise and then failing.
    if (count != kDataBytes || !data)
        return standin::status::kBadArgument;
    // Always holds a value: the card was found above and cards are never removed, so it is
    // dereferenced without a test.
    const auto delivered = cards.WaitForInterrupt(card);
    std::copy(delivered->begin(), delivered->end(), data);
    return standin::status::kOk;
}

} // extern "C"
