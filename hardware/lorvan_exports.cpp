// The LORVAN C interface over real cards: the cards of cards.conf, real
// port instructions and interrupts through uio_pci_generic. 8-bit reads
// return the byte in the low half of the 16-bit result.

#include "card_access.h"
#include "card_interrupts.h"
#include "card_table.h"
#include "intx_helper_client.h"
#include "lorvan_status.h"
#include "port_access.h"
#include "port_grants.h"

#include <LORVAN.h>

#include <cerrno>

namespace {

using namespace lorvan;

constexpr std::uint32_t kDataBytes = 3;

// Before main(), and before any thread of the program can start another
// program: the helper's socket and its variable are never handed on.
[[gnu::constructor]] void TakeHelperSocketAtLoad() { TakeIntxHelperSocket(); }

std::uint32_t ReadRelative(std::int32_t number, std::uint32_t offset, unsigned bytes)
{
    const ServedCard* card = FindCard(number);
    return card ? ReadCardPort(*card, offset, bytes) : AllOnes(bytes);
}

void WriteRelative(std::int32_t number, std::uint32_t offset, unsigned bytes, std::uint32_t value)
{
    if (const ServedCard* card = FindCard(number))
        WriteCardPort(*card, offset, bytes, value);
}

} // namespace

extern "C" {

int32_t LORVAN_CALL GetNumCards(void)
{
    return static_cast<int32_t>(Cards().cards.size());
}

uint32_t LORVAN_CALL QueryCardID(int32_t number, uint32_t* id)
{
    const ServedCard* card = FindCard(number);
    if (!card)
        return status::kNoSuchCard;
    if (!id)
        return status::kBadArgument;
    if (card->entryStatus != 0)
        return card->entryStatus;
    *id = card->id;
    return status::kOk;
}

uint32_t LORVAN_CALL QueryCardBase(int32_t number, uint32_t* base)
{
    const ServedCard* card = FindCard(number);
    if (!card)
        return status::kNoSuchCard;
    if (!base)
        return status::kBadArgument;
    if (card->entryStatus != 0)
        return card->entryStatus;
    if (card->portCount == 0)
        return status::kNoIoBar;
    // Shown in the card list, so that an operator sees why ports read FFh,
    // with the one message on how to get access.
    if (const std::uint32_t refused = PortAccessStatus(*card)) {
        TellPortAccessRefused(EPERM);
        return refused;
    }
    *base = card->base;
    return status::kOk;
}

void LORVAN_CALL OutPortB(uint32_t port, uint8_t value) { WritePort(port, 1, value); }
void LORVAN_CALL OutPort(uint32_t port, uint16_t value) { WritePort(port, 2, value); }
void LORVAN_CALL OutPortL(uint32_t port, uint32_t value) { WritePort(port, 4, value); }

uint16_t LORVAN_CALL InPortB(uint32_t port) { return static_cast<uint16_t>(ReadPort(port, 1)); }
uint16_t LORVAN_CALL InPort(uint32_t port) { return static_cast<uint16_t>(ReadPort(port, 2)); }
uint32_t LORVAN_CALL InPortL(uint32_t port) { return ReadPort(port, 4); }

void LORVAN_CALL RelOutPortB(int32_t card, uint32_t port, uint8_t value) { WriteRelative(card, port, 1, value); }
void LORVAN_CALL RelOutPort(int32_t card, uint32_t port, uint16_t value) { WriteRelative(card, port, 2, value); }
void LORVAN_CALL RelOutPortL(int32_t card, uint32_t port, uint32_t value) { WriteRelative(card, port, 4, value); }

uint16_t LORVAN_CALL RelInPortB(int32_t card, uint32_t port) { return static_cast<uint16_t>(ReadRelative(card, port, 1)); }
uint16_t LORVAN_CALL RelInPort(int32_t card, uint32_t port) { return static_cast<uint16_t>(ReadRelative(card, port, 2)); }
uint32_t LORVAN_CALL RelInPortL(int32_t card, uint32_t port) { return ReadRelative(card, port, 4); }

uint32_t LORVAN_CALL WaitForIRQ(int32_t card)
{
    return WaitForCardInterrupt(card, nullptr);
}

uint32_t LORVAN_CALL WaitForIRQData(int32_t card, uint32_t count, uint8_t* data)
{
    if (!FindCard(card))
        return status::kNoSuchCard;
    if (count != kDataBytes || !data)
        return status::kBadArgument;
    return WaitForCardInterrupt(card, data);
}

} // extern "C"
