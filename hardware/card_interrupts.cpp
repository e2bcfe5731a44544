#include "card_interrupts.h"

#include "card_access.h"
#include "card_table.h"
#include "intx_masking.h"
#include "kernel_lockdown.h"
#include "lorvan_status.h"
#include "pci_regs.h"
#include "port_grants.h"
#include "uio_waits.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <pthread.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace lorvan {
namespace {

using pci::kUioDriver;

// The INTx masking of the cards found bound to no driver, by card number:
// probed at most once per card, as the probe writes the command register.
// Never destroyed: waits may outlive main().
std::mutex probeLock;
std::map<std::int32_t, IntxMasking>* probed = nullptr; // guarded by probeLock

bool ProbedWithoutIntxMasking(std::int32_t number)
{
    std::lock_guard lock(probeLock);
    if (!probed)
        return false;
    const auto found = probed->find(number);
    return found != probed->end() && found->second == IntxMasking::kAbsent;
}

// A device with an interrupt line that no driver holds and none is named
// for. If uio_pci_generic was offered it through new_id and refused it, the
// kernel kept no record of that, so the device is asked what the kernel's
// probe asks. Only a process that may write its config file asks (root);
// lorvan-run's helper clears INTX_DISABLE of bound cards and does nothing
// else. Lockdown would refuse the write. Never on the path of a wait that
// is served: those devices are bound.
std::uint32_t UnboundStatus(std::int32_t number, const ServedCard& card, const PciDevice& now)
{
    if (KernelLockedDown())
        return status::kNotBoundToUio;
    std::lock_guard lock(probeLock);
    if (!probed)
        probed = new std::map<std::int32_t, IntxMasking>;
    auto known = probed->find(number);
    if (known == probed->end()) {
        const auto probe = ProbeIntxMasking(now.path + "/config");
        // A device that left meanwhile was not asked; it may come back.
        if (!ReadPciDevice(now.path, now.address))
            return status::kDeviceGone;
        if (!probe)
            return status::kNotBoundToUio; // may not write its config file: cannot tell
        if (probe->restoreFailed) {
            const bool leftSet = !(probe->command & 0x0400);
            std::fprintf(stderr,
                         "lorvan: card %X (%s): testing its PCI 2.3 INTx masking, the library could not put "
                         "its command register back: INTX_DISABLE may be left %s (the register was %04X)\n",
                         static_cast<unsigned>(number), card.device.address.c_str(),
                         leftSet ? "set" : "clear", static_cast<unsigned>(probe->command));
        }
        known = probed->emplace(number, probe->masking).first;
    }
    return known->second == IntxMasking::kAbsent ? status::kDriverRefused : status::kNotBoundToUio;
}

// Whether a wait on the card can be served; uio gets N of its /dev/uioN.
// The device is looked up afresh each time: it may have been bound to UIO,
// removed or rebound (with a new interrupt line or node) since the survey.
std::uint32_t Serviceable(std::int32_t number, const ServedCard& card, bool wantsData, unsigned& uio)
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
    // Brought back by a rescan, a device may have been given other ports:
    // the card follows it, as its interrupt registers and relative ports
    // are there now. A device of another size is not the same card.
    const auto [base, count] = IoPorts(card.entry, *now);
    if (count != card.portCount)
        return status::kDeviceGone;
    if (const std::uint32_t was = card.base; base != was && card.base.MoveTo(base))
        std::fprintf(stderr,
                     "lorvan: card %X (%s) is back at ports %X-%X (was %X-%X): its relative ports and its "
                     "ack= and data= registers follow it; absolute ports and the base the program showed "
                     "do not\n",
                     static_cast<unsigned>(number), card.device.address.c_str(), static_cast<unsigned>(base),
                     static_cast<unsigned>(base + count - 1), static_cast<unsigned>(was),
                     static_cast<unsigned>(was + count - 1));
    if (now->driver.empty() && now->driverOverride == kUioDriver)
        return status::kDriverRefused;
    if (now->driver.empty() && now->driverOverride.empty())
        return UnboundStatus(number, card, *now);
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

// The failures a wait cannot show by its status alone are named once per
// card on standard error. Guarded by cardsWaitsLock.
std::set<std::pair<std::int32_t, std::uint32_t>>* named = nullptr;

// noIntxMasking: status::kDriverRefused comes from the device itself, not
// from a driver_override that uio_pci_generic did not honour.
void NameFailureLocked(std::int32_t number, const ServedCard& card, std::uint32_t failure, const std::string& uioPath,
                       bool noIntxMasking = false)
{
    if (failure == status::kKernelLockdown) {
        TellPortAccessRefused(EPERM); // says it once, for ports and waits alike
        return;
    }
    if (failure != status::kDriverRefused && failure != status::kNoUioNode && failure != status::kDeviceGone)
        return;
    if (!named)
        named = new std::set<std::pair<std::int32_t, std::uint32_t>>;
    if (!named->insert({number, failure}).second)
        return;
    if (failure == status::kDriverRefused && noIntxMasking)
        std::fprintf(stderr,
                     "lorvan: card %X (%s): the device has no PCI 2.3 INTx masking (INTX_DISABLE in its "
                     "command register does not stick), so uio_pci_generic cannot take it, whether named in "
                     "new_id or in driver_override; its waits return %u\n",
                     static_cast<unsigned>(number), card.device.address.c_str(), static_cast<unsigned>(failure));
    else if (failure == status::kDriverRefused)
        std::fprintf(stderr,
                     "lorvan: card %X (%s): uio_pci_generic was named for the device but did not take it; "
                     "most likely its interrupt line has no PCI 2.3 INTx masking, which uio_pci_generic "
                     "needs (the kernel logs no word of that, only of other reasons); its waits return %u\n",
                     static_cast<unsigned>(number), card.device.address.c_str(), static_cast<unsigned>(failure));
    else if (failure == status::kDeviceGone)
        std::fprintf(stderr,
                     "lorvan: card %X (%s) has left the bus, or came back with another number of I/O "
                     "ports; its waits return %u\n",
                     static_cast<unsigned>(number), card.device.address.c_str(), static_cast<unsigned>(failure));
    else
        std::fprintf(stderr,
                     "lorvan: card %X (%s): %s is missing although uio_pci_generic has bound the device "
                     "(devtmpfs not mounted on /dev, or a udev rule removed it); its waits return %u\n",
                     static_cast<unsigned>(number), card.device.address.c_str(), uioPath.c_str(),
                     static_cast<unsigned>(failure));
}

// A slot per card, filled at the card's first wait and refilled after its
// node failed (a card removed and back, rebound to a new /dev/uioN). Never
// destroyed: waits may outlive main().
std::mutex cardsWaitsLock;
std::vector<UioWaits*>* cardsWaits = nullptr; // guarded by cardsWaitsLock
// The failed ones replaced since: kept, as waits may still be inside them.
std::vector<UioWaits*>* replaced = nullptr; // guarded by cardsWaitsLock

std::uint32_t Wait(std::int32_t number, std::uint8_t* data)
{
    const ServedCard* card = FindCard(number);
    if (!card)
        return status::kNoSuchCard;
    unsigned uio = 0;
    const std::uint32_t refused = Serviceable(number, *card, data != nullptr, uio);
    const std::string uioPath = Cards().devRoot + "/uio" + std::to_string(uio);
    if (refused) {
        const bool noIntxMasking = refused == status::kDriverRefused && ProbedWithoutIntxMasking(number);
        std::lock_guard lock(cardsWaitsLock);
        NameFailureLocked(number, *card, refused, uioPath, noIntxMasking);
        return refused;
    }

    UioWaits* waits = nullptr;
    {
        std::lock_guard lock(cardsWaitsLock);
        if (!cardsWaits)
            cardsWaits = new std::vector<UioWaits*>(Cards().cards.size());
        UioWaits*& slot = (*cardsWaits)[static_cast<std::size_t>(number)];
        if (!slot || slot->Failed()) {
            std::uint32_t opened = status::kOk;
            UioWaits* fresh = UioWaits::Open(*card, number, uioPath, opened);
            if (!fresh) {
                NameFailureLocked(number, *card, opened, uioPath);
                return opened;
            }
            if (slot) {
                if (!replaced)
                    replaced = new std::vector<UioWaits*>;
                replaced->push_back(slot);
            }
            slot = fresh;
        }
        waits = slot;
    }
    return waits->Wait(data);
}

} // namespace

std::uint32_t WaitForCardInterrupt(std::int32_t number, std::uint8_t* data)
{
    // The read() of the node is a cancellation point: a caller cancelled
    // there would leave its subscription on a dead stack, and the card owned.
    int callers = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &callers);
    const std::uint32_t result = Wait(number, data);
    pthread_setcancelstate(callers, nullptr);
    return result;
}

} // namespace lorvan
