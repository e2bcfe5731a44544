#include "card_interrupts.h"

#include "card_access.h"
#include "card_table.h"
#include "interrupt_listener.h"
#include "kernel_lockdown.h"
#include "status.h"

#include <mutex>
#include <pthread.h>
#include <vector>

namespace lorvan {
namespace {

constexpr const char* kUioDriver = "uio_pci_generic";

// Whether a wait on the card can be served; uio gets N of its /dev/uioN.
// The device is looked up afresh each time: it may have been bound to UIO,
// removed or rebound (with a new interrupt line or node) since the survey.
std::uint32_t Serviceable(const Card& card, bool wantsData, unsigned& uio)
{
    if (card.entryStatus != 0)
        return card.entryStatus;
    if (!card.pci)
        return status::kNoInterrupt;
    const auto now = ReadPciDevice(card.device.path, card.device.address);
    if (!now)
        return status::kDeviceGone;
    if (now->irq == 0)
        return status::kNoInterrupt;
    if (card.portCount == 0)
        return status::kNoIoBar;
    if (now->driver.empty() && now->driverOverride == kUioDriver)
        return status::kDriverRefused;
    if (now->driver != kUioDriver || !now->uio)
        return status::kNotBoundToUio;
    // Re-enabling the line is a configuration write, which lockdown refuses.
    if (KernelLockedDown())
        return status::kKernelLockdown;
    const bool touchesPorts = !card.entry.ack.empty() || (wantsData && !card.entry.dataOffsets.empty());
    if (touchesPorts)
        if (const std::uint32_t refused = PortAccessStatus(card))
            return refused;
    uio = *now->uio;
    return status::kOk;
}

// A slot per card, filled at the card's first wait and refilled after its
// listener failed (a card removed and back, rebound to a new /dev/uioN).
// Never destroyed, like the listeners: waits may outlive main().
std::mutex listenersLock;
std::vector<InterruptListener*>* listeners = nullptr; // guarded by listenersLock

std::uint32_t Wait(std::int32_t number, std::uint8_t* data)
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
        // A failed listener is left to the waits that may still be inside
        // it, which it ends at once.
        if (!slot || slot->Failed()) {
            std::uint32_t opened = status::kOk;
            InterruptListener* fresh =
                InterruptListener::Start(*card, number, Cards().devRoot + "/uio" + std::to_string(uio), opened);
            if (!fresh)
                return opened;
            slot = fresh;
        }
        listener = slot;
    }
    return listener->Wait(data);
}

} // namespace

std::uint32_t WaitForCardInterrupt(std::int32_t number, std::uint8_t* data)
{
    // A read() of the node and the futex waits are cancellation points: a
    // caller cancelled there would leave its subscription on a dead stack.
    int callers = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &callers);
    const std::uint32_t result = Wait(number, data);
    pthread_setcancelstate(callers, nullptr);
    return result;
}

} // namespace lorvan
