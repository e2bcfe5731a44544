#include "uio_waits.h"

#include "intx_helper_client.h"
#include "lorvan_status.h"
#include "pci_command.h"
#include "pci_regs.h"
#include "port_access.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace lorvan {
namespace {

// What a refused open of the card's files means for its waits.
std::uint32_t OpenStatus(int error, std::uint32_t whenMissing)
{
    if (error == EACCES || error == EPERM)
        return status::kNoUioPermission;
    return error == ENOENT ? whenMissing : status::kDeviceGone;
}

} // namespace

UioWaits* UioWaits::Open(const ServedCard& card, int number, const std::string& uioPath, std::uint32_t& status)
{
    // Opened without blocking (a test's node may be a FIFO with no writer
    // yet), then read with blocking reads.
    const int uioFd = open(uioPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (uioFd < 0) {
        status = OpenStatus(errno, status::kNoUioNode);
        return nullptr;
    }
    fcntl(uioFd, F_SETFL, fcntl(uioFd, F_GETFL) & ~O_NONBLOCK);
    const std::string config = card.device.path + "/config";
    int configFd = open(config.c_str(), O_RDWR | O_CLOEXEC);
    // Started by lorvan-run: the file is read-only here and the helper
    // clears INTX_DISABLE (the interrupt status is readable by anyone).
    const bool viaHelper =
        configFd < 0 && OpenStatus(errno, status::kDeviceGone) == status::kNoUioPermission && HaveIntxHelper();
    if (viaHelper)
        configFd = open(config.c_str(), O_RDONLY | O_CLOEXEC);
    if (configFd < 0) {
        status = OpenStatus(errno, status::kDeviceGone);
        close(uioFd);
        return nullptr;
    }
    status = status::kOk;
    return new UioWaits(card, number, uioFd, configFd, viaHelper);
}

UioWaits::UioWaits(const ServedCard& card, int number, int uioFd, int configFd, bool viaHelper)
    : card_(card), number_(number), uioFd_(uioFd), configFd_(configFd), viaHelper_(viaHelper)
{
}

bool UioWaits::Failed()
{
    std::lock_guard lock(mutex_);
    // With no wait pending nobody reads the node, so a device that went
    // away (unbound, removed) is found out here, before a wait relies on it.
    if (!failed_ && !owner_ && NodeEnded())
        failed_ = status::kDeviceGone;
    return failed_ != 0;
}

// The kernel ends every open of a UIO node whose device is unregistered:
// poll() then reports an error (a test's FIFO: its writer gone).
bool UioWaits::NodeEnded() const
{
    pollfd node{uioFd_, POLLIN, 0};
    return poll(&node, 1, 0) == 1 && (node.revents & (POLLERR | POLLHUP | POLLNVAL));
}

std::uint32_t UioWaits::Wait(std::uint8_t* data)
{
    Subscriber me;
    me.wantsData = data != nullptr;
    std::uint32_t subscribed = 0;
    bool reads = false;
    for (;;) {
        std::uint32_t seen = 0;
        {
            std::lock_guard lock(mutex_);
            if (failed_) {
                GiveUpOwnershipLocked();
                return failed_;
            }
            if (!owner_ && !TakeOwnershipLocked())
                return status::kCardBusy;
            if (!InterruptBeingServedLocked()) {
                if (masked_) {
                    if (const std::uint32_t refused = OpenLineLocked()) {
                        GiveUpOwnershipLocked();
                        return refused;
                    }
                }
                subscribers_.push_back(&me);
                subscribed = releases_.load(std::memory_order_relaxed);
                reads = !std::exchange(reading_, true);
                break;
            }
            ++latecomers_;
            seen = releases_.load(std::memory_order_relaxed);
        }
        // The interrupt being served came before this wait: not its own.
        Step(WaitStep::kWaitsForRelease);
        while (releases_.load(std::memory_order_acquire) == seen)
            releases_.wait(seen, std::memory_order_acquire);
        std::lock_guard lock(mutex_);
        --latecomers_;
    }
    // A plain blocking read, as in a bare loop. A failure elsewhere cannot
    // wake it, but the only one possible meanwhile (the device going away)
    // ends every read of its node.
    Step(WaitStep::kSubscribed);
    if (reads) {
        Step(WaitStep::kAboutToRead);
        if (ReadInterrupt()) {
            Step(WaitStep::kReadReturned);
            std::lock_guard lock(mutex_);
            ReleaseLocked();
        }
    }
    // Acquire: whoever released me filled me in before counting the release.
    while (releases_.load(std::memory_order_acquire) == subscribed)
        releases_.wait(subscribed, std::memory_order_acquire);
    if (me.status == status::kOk && data)
        std::copy(me.data.begin(), me.data.end(), data);
    return me.status;
}

// Whether the line this process opened has been masked by the kernel at an
// interrupt that the reader has not released yet: its read() may already
// have returned, outside mutex_. uio_pci_generic masks the line before it
// counts the interrupt and wakes the readers, so a wait that finds
// INTX_DISABLE set here came after that interrupt.
bool UioWaits::InterruptBeingServedLocked() const
{
    if (!reading_ || masked_)
        return false;
    std::uint8_t commandHigh = 0;
    return pread(configFd_, &commandHigh, 1, pci::kCommandHigh) == 1 && (commandHigh & pci::kCommandHighIntxDisable);
}

// Whatever state the last owner left the card in, its line is taken as
// masked; the interrupts this open counted meanwhile are drained when the
// line is opened (OpenLineLocked).
bool UioWaits::TakeOwnershipLocked()
{
    if (flock(uioFd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return false; // another program waits on the card
    owner_ = true;
    masked_ = true;
    return true;
}

// Once no wait is pending and none reads, the process no longer answers for
// the card.
void UioWaits::GiveUpOwnershipLocked()
{
    if (!owner_ || !subscribers_.empty() || reading_ || latecomers_ > 0)
        return;
    flock(uioFd_, LOCK_UN);
    owner_ = false;
}

// This open counted the interrupts other programs were served while it read
// nothing, and any the card raised before the acknowledgement just made;
// one read takes the count up to date. No wait of this process reads now
// (the line is masked), and the line is still masked, or masks itself at
// its next interrupt, so nothing new comes meanwhile.
void UioWaits::DrainCountedInterruptsLocked()
{
    for (int i = 0; i < 64; ++i) { // a test's FIFO holds one count per interrupt
        pollfd ready{uioFd_, POLLIN, 0};
        if (poll(&ready, 1, 0) != 1 || !(ready.revents & POLLIN))
            return;
        std::uint32_t count = 0;
        if (read(uioFd_, &count, sizeof count) != static_cast<ssize_t>(sizeof count))
            return; // an ended node: the wait's own read will say so
    }
}

// MASKED in uio_waits.h: opens the line; 0 once it is open.
std::uint32_t UioWaits::OpenLineLocked()
{
    if (StillAsserted()) {
        Acknowledge(); // its interrupt came before this wait
        Step(WaitStep::kAcknowledgedAtOpen);
        if (StillAsserted()) {
            if (!toldAsserting_) {
                toldAsserting_ = true;
                std::fprintf(stderr,
                             "lorvan: card %X (%s) still asserts its interrupt after the acknowledgement; its "
                             "line stays masked and its waits return %u until the card drops it (check ack= in "
                             "its cards.conf line %d, or acknowledge the card with a port command)\n",
                             static_cast<unsigned>(number_), card_.device.address.c_str(),
                             static_cast<unsigned>(status::kStillAsserting), card_.entry.line);
            }
            return status::kStillAsserting;
        }
    }
    // Whatever was counted up to now came before this wait, the interrupt
    // just acknowledged included.
    DrainCountedInterruptsLocked();
    const HelperOutcome outcome = viaHelper_ ? AskHelperToClearIntxDisable(card_.device.address)
                                  : ClearIntxDisable(configFd_) ? HelperOutcome::kCleared
                                                                : HelperOutcome::kWriteFailed;
    if (outcome != HelperOutcome::kCleared) {
        TellNotReenabledLocked(outcome);
        return status::kLineNotReenabled;
    }
    masked_ = false;
    return status::kOk;
}

// The line stays masked and the card keeps its node: a later wait tries
// again (a write that works again, a device bound back). Said once per cause.
void UioWaits::TellNotReenabledLocked(HelperOutcome why)
{
    const unsigned cause = 1u << static_cast<unsigned>(why);
    if (toldNotReenabled_ & cause)
        return;
    toldNotReenabled_ |= cause;
    const char* text = viaHelper_ ? HelperOutcomeText(why) : "its config file refused the write";
    std::fprintf(stderr,
                 "lorvan: card %X (%s): its interrupt line cannot be re-enabled (%s); it stays masked, and its "
                 "waits return %u until it can be\n",
                 static_cast<unsigned>(number_), card_.device.address.c_str(), text,
                 static_cast<unsigned>(status::kLineNotReenabled));
}

// One read of the node: true on an interrupt; on a failure, every wait
// (now and later) gets the device-gone status.
bool UioWaits::ReadInterrupt()
{
    for (;;) {
        std::uint32_t count = 0;
        const ssize_t n = read(uioFd_, &count, sizeof count);
        if (n == static_cast<ssize_t>(sizeof count))
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        const std::string why = n < 0 ? std::string("read: ") + std::strerror(errno) : "read: end of file";
        std::lock_guard lock(mutex_);
        FailLocked("its UIO device failed (" + why + ")");
        return false;
    }
}

// RELEASE in uio_waits.h. Under mutex_ from taking the pending waits to
// counting their release, so that a wait subscribing meanwhile is left for
// the next interrupt.
void UioWaits::ReleaseLocked()
{
    // The data registers are read once and shared by every data wait.
    std::array<std::uint8_t, kMaxDataBytes> bytes{};
    if (std::any_of(subscribers_.begin(), subscribers_.end(), [](const Subscriber* s) { return s->wantsData; }))
        for (std::size_t i = 0; i < card_.entry.dataOffsets.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(ReadCardPort(card_, card_.entry.dataOffsets[i], 1));
    Acknowledge();
    for (Subscriber* s : subscribers_)
        s->data = bytes;
    masked_ = true; // by the kernel, at the interrupt
    reading_ = false;
    WakeLocked();
    GiveUpOwnershipLocked();
}

void UioWaits::Acknowledge()
{
    for (const RegisterOp& op : card_.entry.ack) {
        if (op.write)
            WriteCardPort(card_, op.offset, op.bytes, op.value);
        else
            ReadCardPort(card_, op.offset, op.bytes);
    }
}

bool UioWaits::StillAsserted() const
{
    std::uint8_t statusLow = 0;
    return pread(configFd_, &statusLow, 1, pci::kStatusLow) == 1 && (statusLow & pci::kStatusLowInterrupt);
}

void UioWaits::FailLocked(const std::string& why)
{
    if (!failed_)
        std::fprintf(stderr, "lorvan: card %X (%s): %s; its waits return %u\n", static_cast<unsigned>(number_),
                     card_.device.address.c_str(), why.c_str(), static_cast<unsigned>(status::kDeviceGone));
    failed_ = status::kDeviceGone;
    for (Subscriber* s : subscribers_)
        s->status = failed_;
    reading_ = false;
    WakeLocked();
    GiveUpOwnershipLocked();
}

void UioWaits::WakeLocked()
{
    if (subscribers_.empty())
        return;
    subscribers_.clear(); // the waits' own stacks: not touched after the release
    releases_.fetch_add(1, std::memory_order_release);
    releases_.notify_all();
}

} // namespace lorvan
