#include "card_interrupts.h"

#include "card_table.h"
#include "inherited_grants.h"
#include "interrupt_listener.h"
#include "port_grants.h"
#include "status.h"

#include <chrono>
#include <mutex>
#include <vector>

namespace lorvan {
namespace {

constexpr const char* kUioDriver = "uio_pci_generic";

// Whether a wait on the card can be served; uio gets N of its /dev/uioN.
// Bindings are looked up afresh: the card may have been bound to UIO after
// the survey.
std::uint32_t Serviceable(const Card& card, bool wantsData, unsigned& uio)
{
    if (card.entryStatus != 0)
        return card.entryStatus;
    if (!card.pci || card.device.irq == 0)
        return status::kNoInterrupt;
    if (card.portCount == 0)
        return status::kNoIoBar;
    const auto now = ReadPciDevice(card.device.path, card.device.address);
    if (!now)
        return status::kDeviceGone;
    if (now->driver != kUioDriver || !now->uio)
        return status::kNotBoundToUio;
    const bool touchesPorts = !card.entry.ack.empty() || (wantsData && !card.entry.dataOffsets.empty());
    if (touchesPorts && !InheritedPortsCover(card.base, card.portCount) && !HasRawIoCapability())
        return status::kNoPortPermission;
    uio = *now->uio;
    return status::kOk;
}

std::mutex listenersLock;
// A slot per card, filled at the card's first wait. Never destroyed, like
// the listeners: waits may outlive main(). Guarded by listenersLock.
std::vector<InterruptListener*>* listeners = nullptr;

// A program may end right after its wait reports: at the end of the process
// the line is still re-enabled, or a storm named.
struct SettleAtExit {
    ~SettleAtExit() { SettleInterrupts(std::chrono::seconds(1)); }
} settleAtExit;

} // namespace

void SettleInterrupts(std::chrono::milliseconds limit)
{
    std::lock_guard lock(listenersLock);
    if (listeners)
        for (InterruptListener* listener : *listeners)
            if (listener)
                listener->Settle(limit);
}

std::uint32_t WaitForCardInterrupt(std::int32_t number, std::uint8_t* data)
{
    const Card* card = FindCard(number);
    if (!card)
        return status::kNoSuchCard;
    unsigned uio = 0;
    if (const std::uint32_t refused = Serviceable(*card, data != nullptr, uio))
        return refused;

    InterruptListener* listener = nullptr;
    {
        std::lock_guard lock(listenersLock);
        if (!listeners)
            listeners = new std::vector<InterruptListener*>(Cards().cards.size());
        InterruptListener*& slot = (*listeners)[static_cast<std::size_t>(number)];
        if (!slot) {
            std::uint32_t opened = status::kOk;
            slot = InterruptListener::Start(*card, number, Cards().devRoot + "/uio" + std::to_string(uio), opened);
            if (!slot)
                return opened;
        }
        listener = slot;
    }
    return listener->Wait(data);
}

} // namespace lorvan
