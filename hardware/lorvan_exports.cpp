// The LORVAN C interface over real cards: the cards of cards.conf, real
// port instructions and interrupts through uio_pci_generic. 8-bit reads
// return the byte in the low half of the 16-bit result.
//
// The port functions are the hot path: once the calling thread holds its
// ports they do a bounds check, one bit test in thread-local memory and the
// instruction. Everything else (asking for a grant, refusing) is out of line.

#include "card_interrupts.h"
#include "card_table.h"
#include "inherited_grants.h"
#include "port_access.h"
#include "port_grants.h"
#include "port_io.h"
#include "status.h"

#include <LORVAN.h>

#include <atomic>

namespace {

using namespace lorvan;

constexpr std::uint32_t kDataBytes = 3;

// Each card's ports, packed for the relative port functions (a Card is
// large). The fast path reads them through one atomic pointer: an empty
// table until the first relative access that misses builds the real one.
struct PortWindow {
    std::uint32_t base = 0, count = 0;
};

struct PortWindows {
    std::uint32_t size = 0;
    const PortWindow* windows = nullptr;
};

constinit const PortWindows kNoWindows;
constinit std::atomic<const PortWindows*> portWindows{&kNoWindows};

void PublishPortWindows()
{
    static const PortWindows* const table = [] {
        static std::vector<PortWindow> windows;
        for (const Card& card : Cards().cards)
            windows.push_back({card.base, card.portCount});
        return new PortWindows{static_cast<std::uint32_t>(windows.size()), windows.data()};
    }();
    portWindows.store(table, std::memory_order_release);
}

// Where a relative access lands; true if it lies wholly inside a card's
// ports and the thread holds them.
template <unsigned Bytes>
inline bool HeldCardPort(std::int32_t number, std::uint32_t offset, std::uint32_t& port)
{
    const PortWindows* table = portWindows.load(std::memory_order_acquire);
    const auto n = static_cast<std::uint32_t>(number);
    if (n >= table->size)
        return false;
    const PortWindow w = table->windows[n];
    port = w.base + offset;
    return WithinPorts(w.count, offset, Bytes) & ThreadHolds(port, Bytes);
}

template <unsigned Bytes>
inline std::uint32_t In(std::uint32_t port)
{
    const auto p = static_cast<std::uint16_t>(port);
    if constexpr (Bytes == 1)
        return io::inb(p);
    else if constexpr (Bytes == 2)
        return io::inw(p);
    else
        return io::inl(p);
}

template <unsigned Bytes>
inline void Out(std::uint32_t port, std::uint32_t value)
{
    const auto p = static_cast<std::uint16_t>(port);
    if constexpr (Bytes == 1)
        io::outb(p, static_cast<std::uint8_t>(value));
    else if constexpr (Bytes == 2)
        io::outw(p, static_cast<std::uint16_t>(value));
    else
        io::outl(p, value);
}

template <unsigned Bytes>
inline std::uint32_t AbsoluteRead(std::uint32_t port)
{
    if (ThreadHolds(port, Bytes)) [[likely]]
        return In<Bytes>(port);
    return ReadPort(port, Bytes);
}

template <unsigned Bytes>
inline void AbsoluteWrite(std::uint32_t port, std::uint32_t value)
{
    if (ThreadHolds(port, Bytes)) [[likely]]
        Out<Bytes>(port, value);
    else
        WritePort(port, Bytes, value);
}

// The relative slow paths: the first access to a card from a thread, and
// refusals. Out of line, so that the fast paths need no saved registers.
[[gnu::noinline]] std::uint32_t ReadCardPortSlowly(std::int32_t number, std::uint32_t offset, unsigned bytes)
{
    PublishPortWindows();
    const Card* card = FindCard(number);
    return card ? ReadCardPort(*card, offset, bytes) : AllOnes(bytes);
}

[[gnu::noinline]] void WriteCardPortSlowly(std::int32_t number, std::uint32_t offset, unsigned bytes,
                                           std::uint32_t value)
{
    PublishPortWindows();
    if (const Card* card = FindCard(number))
        WriteCardPort(*card, offset, bytes, value);
}

template <unsigned Bytes>
inline std::uint32_t RelativeRead(std::int32_t number, std::uint32_t offset)
{
    std::uint32_t port = 0;
    if (HeldCardPort<Bytes>(number, offset, port)) [[likely]]
        return In<Bytes>(port);
    return ReadCardPortSlowly(number, offset, Bytes);
}

template <unsigned Bytes>
inline void RelativeWrite(std::int32_t number, std::uint32_t offset, std::uint32_t value)
{
    std::uint32_t port = 0;
    if (HeldCardPort<Bytes>(number, offset, port)) [[likely]]
        Out<Bytes>(port, value);
    else
        WriteCardPortSlowly(number, offset, Bytes, value);
}

} // namespace

extern "C" {

int32_t LORVAN_CALL GetNumCards(void)
{
    return static_cast<int32_t>(Cards().cards.size());
}

uint32_t LORVAN_CALL QueryCardID(int32_t number, uint32_t* id)
{
    const Card* card = FindCard(number);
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
    const Card* card = FindCard(number);
    if (!card)
        return status::kNoSuchCard;
    if (!base)
        return status::kBadArgument;
    if (card->entryStatus != 0)
        return card->entryStatus;
    if (card->portCount == 0)
        return status::kNoIoBar;
    // Shown in the card list, so that an operator sees why ports read FFh:
    // neither granted by lorvan-run nor open to ioperm().
    if (!InheritedPortsCover(card->base, card->portCount) && !HasRawIoCapability())
        return status::kNoPortPermission;
    *base = card->base;
    return status::kOk;
}

void LORVAN_CALL OutPortB(uint32_t port, uint8_t value) { AbsoluteWrite<1>(port, value); }
void LORVAN_CALL OutPort(uint32_t port, uint16_t value) { AbsoluteWrite<2>(port, value); }
void LORVAN_CALL OutPortL(uint32_t port, uint32_t value) { AbsoluteWrite<4>(port, value); }

uint16_t LORVAN_CALL InPortB(uint32_t port) { return static_cast<uint16_t>(AbsoluteRead<1>(port)); }
uint16_t LORVAN_CALL InPort(uint32_t port) { return static_cast<uint16_t>(AbsoluteRead<2>(port)); }
uint32_t LORVAN_CALL InPortL(uint32_t port) { return AbsoluteRead<4>(port); }

void LORVAN_CALL RelOutPortB(int32_t card, uint32_t port, uint8_t value) { RelativeWrite<1>(card, port, value); }
void LORVAN_CALL RelOutPort(int32_t card, uint32_t port, uint16_t value) { RelativeWrite<2>(card, port, value); }
void LORVAN_CALL RelOutPortL(int32_t card, uint32_t port, uint32_t value) { RelativeWrite<4>(card, port, value); }

uint16_t LORVAN_CALL RelInPortB(int32_t card, uint32_t port) { return static_cast<uint16_t>(RelativeRead<1>(card, port)); }
uint16_t LORVAN_CALL RelInPort(int32_t card, uint32_t port) { return static_cast<uint16_t>(RelativeRead<2>(card, port)); }
uint32_t LORVAN_CALL RelInPortL(int32_t card, uint32_t port) { return RelativeRead<4>(card, port); }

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
