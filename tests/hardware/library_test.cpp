// The hardware libLORVAN through its C functions, over the fake sysfs tree
// of library_fixture: the card survey and its statuses, port access on a
// kernel that refuses it, and interrupt waits, with FIFOs standing in for
// /dev/uioN. ctest runs this twice: as is, and with
// CAP_SYS_RAWIO and the file-permission override dropped.

#include "../standin/background_call.h"
#include "library_fixture.h"

#include <LORVAN.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <spawn.h>
#include <sys/wait.h>
#include <linux/capability.h>
#include <memory>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Data = std::array<std::uint8_t, 3>;

bool HaveRawIo() { return ProcessHasCapability(CAP_SYS_RAWIO); }

std::unique_ptr<BackgroundCall> StartWait(int cardNumber)
{
    return std::make_unique<BackgroundCall>([cardNumber] { return WaitForIRQ(cardNumber); });
}

struct DataWait {
    std::shared_ptr<Data> data = std::make_shared<Data>(Data{0xEE, 0xEE, 0xEE});
    std::unique_ptr<BackgroundCall> call;
};

DataWait StartDataWait(int cardNumber)
{
    DataWait wait;
    wait.call = std::make_unique<BackgroundCall>(
        [cardNumber, data = wait.data] { return WaitForIRQData(cardNumber, 3, data->data()); });
    return wait;
}

// What uio_pci_generic hands to read(): the running interrupt count.
void RaiseInterrupt(int uio)
{
    static std::uint32_t count = 0;
    ++count;
    ASSERT_EQ(write(LibraryFixture::Get().uioWriter[uio], &count, sizeof count), 4);
}

std::uint8_t CommandHigh(int cardNumber)
{
    return LibraryFixture::Get().sysfs.ConfigByte(LibraryFixture::Address(cardNumber), 5);
}

void SetConfig(int cardNumber, unsigned offset, std::uint8_t value)
{
    LibraryFixture::Get().sysfs.SetConfigByte(LibraryFixture::Address(cardNumber), offset, value);
}

bool AwaitUnmasked(int cardNumber)
{
    for (int i = 0; i < 500; ++i) {
        if (!(CommandHigh(cardNumber) & 0x04))
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// One wait, released by one interrupt: the card's node is open from then on.
void ServeOneInterrupt(int cardNumber, int uio)
{
    auto wait = StartWait(cardNumber);
    ASSERT_TRUE(wait->AwaitBlocked());
    RaiseInterrupt(uio);
    ASSERT_TRUE(wait->AwaitFinished());
    ASSERT_EQ(wait->Status(), 0u);
}

// Another program's open of the card's node, as the library's own open.
int OpenNode(int uio)
{
    const auto node = LibraryFixture::Get().sysfs.Root() / "dev" / ("uio" + std::to_string(uio));
    return open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

bool AwaitLockable(int fd)
{
    for (int i = 0; i < 500; ++i) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// Once the process has given up the card: no wait pending.
bool AwaitIdle(int uio)
{
    const int fd = OpenNode(uio);
    const bool idle = fd >= 0 && AwaitLockable(fd);
    close(fd);
    return idle;
}

std::uint32_t WaitStatusAtOnce(std::function<std::uint32_t()> call)
{
    BackgroundCall wait(std::move(call));
    return wait.AwaitFinished(2s) ? wait.Status() : 0xDEAD;
}

// What the library has said about port access on standard error in this
// process: it says it once, whichever call comes first.
std::string saidAboutPorts;

TEST(HardwareSurvey, CardsInFileOrderWithTheirIdsBasesAndStatuses)
{
    ASSERT_EQ(GetNumCards(), card::kCount);
    const std::uint32_t portStatus = HaveRawIo() ? 0 : 3;
    struct Expect {
        int card;
        std::uint32_t idStatus, id, baseStatus, base;
    };
    const Expect expected[] = {
        {card::kUioBound, 0, 0x12340001, portStatus, 0xc000},
        {card::kUnboundA, 0, 0x12340002, portStatus, 0xc100}, // PCI address order
        {card::kUnboundB, 0, 0x12340002, portStatus, 0xc200},
        {card::kNoIoBar, 0, 0x12340003, 4, 0},
        {card::kNoIrq, 0, 0x12340004, portStatus, 0xc300},
        {card::kNoMatch, 9, 0, 9, 0},
        {card::kBadLine, 10, 0, 10, 0},
        {card::kIsa, 0, 5, portStatus, 0x300},
    };
    testing::internal::CaptureStderr();
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.card);
        std::uint32_t id = 0xEEEEEEEE, base = 0xEEEEEEEE;
        EXPECT_EQ(QueryCardID(e.card, &id), e.idStatus);
        EXPECT_EQ(id, e.idStatus ? 0xEEEEEEEE : e.id);
        EXPECT_EQ(QueryCardBase(e.card, &base), e.baseStatus);
        EXPECT_EQ(base, e.baseStatus ? 0xEEEEEEEE : e.base);
    }
    saidAboutPorts += testing::internal::GetCapturedStderr();
    if (portStatus == 3) {
        EXPECT_NE(saidAboutPorts.find("through lorvan-run"), std::string::npos)
            << "status 3 in the card list comes with how to get access: " << saidAboutPorts;
    }
}

TEST(HardwareSurvey, TheBadLineWasNamedOnStandardErrorAtTheSurvey)
{
    const std::string& said = LibraryFixture::Get().surveyMessages;
    EXPECT_NE(said.find("cards.conf line 7: PCI id \"\" is not a hex number\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("lorvan:"), said.rfind("lorvan:")) << "one message only: " << said;
}

TEST(HardwarePorts, RefusedAccessReadsAllOnesAndSaysWhyOnce)
{
    const bool realPorts = HaveRawIo() && syscall(SYS_ioperm, 0x80ul, 1ul, 0L) == 0;
    if (realPorts)
        GTEST_SKIP() << "this kernel grants port I/O: the VM rig tests real ports";

    testing::internal::CaptureStderr();
    EXPECT_EQ(InPortB(0x3FF), 0xFF);
    EXPECT_EQ(InPort(0x300), 0xFFFF);
    EXPECT_EQ(InPortL(0x300), 0xFFFFFFFFu);
    OutPortB(0x3FF, 0x5A);
    EXPECT_EQ(RelInPortB(card::kIsa, 0x1F), 0xFF);
    EXPECT_EQ(RelInPort(card::kUioBound, 0xFE), 0xFFFF);
    EXPECT_EQ(RelInPortL(card::kIsa, 0x1C), 0xFFFFFFFFu);
    RelOutPortL(card::kIsa, 0, 0x12345678);
    std::thread([] { EXPECT_EQ(InPortB(0x300), 0xFF); }).join(); // another thread, its own grant
    saidAboutPorts += testing::internal::GetCapturedStderr();
    const std::string& said = saidAboutPorts;

    ASSERT_NE(said.find("lorvan: "), std::string::npos);
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line only: " << said;
    if (!HaveRawIo()) {
        EXPECT_NE(said.find("CAP_SYS_RAWIO"), std::string::npos) << said;
        EXPECT_NE(said.find("through lorvan-run"), std::string::npos) << said;
        EXPECT_EQ(said.find("setcap"), std::string::npos) << "the programs never get a capability: " << said;
    }
}

TEST(HardwarePorts, RelativeAccessOutsideACardOrOnNoCardIsRefused)
{
    // Refused before any grant is asked for: all ones even where ports work.
    EXPECT_EQ(RelInPortB(card::kUioBound, 0x100), 0xFF);
    EXPECT_EQ(RelInPort(card::kUioBound, 0xFF), 0xFFFF);
    EXPECT_EQ(RelInPortL(card::kIsa, 0x1D), 0xFFFFFFFFu);
    EXPECT_EQ(RelInPortL(card::kIsa, 0xFFFFFFFF), 0xFFFFFFFFu);
    EXPECT_EQ(RelInPortB(card::kNoIoBar, 0), 0xFF);
    EXPECT_EQ(RelInPortB(card::kNoMatch, 0), 0xFF);
    EXPECT_EQ(RelInPortB(card::kCount, 0), 0xFF);
    RelOutPortB(card::kUioBound, 0x100, 1);
}

TEST(HardwareWaits, WaitsThatCannotBeServedReturnTheirStatusAtOnce)
{
    struct Case {
        int card;
        std::uint32_t status;
    };
    std::vector<Case> cases = {
        {-1, 1},
        {card::kCount, 1},
        {card::kUnboundA, 8},
        {card::kUnboundB, 8},
        {card::kNoIoBar, 4},
        {card::kNoIrq, 5},
        {card::kNoMatch, 9},
        {card::kBadLine, 10},
        {card::kIsa, 5},
        {card::kNoNode, 13},
        {card::kRefused, 11},
    };
    if (!HaveRawIo())
        cases.push_back({card::kAcknowledged, 3}); // its ack and data registers need port I/O
    if (!ProcessHasCapability(CAP_DAC_OVERRIDE)) {
        cases.push_back({card::kLocked, 7});
        cases.push_back({card::kHelped, 7}); // its config file is read-only, and no helper serves this process
    }
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        EXPECT_EQ(WaitStatusAtOnce([&] { return WaitForIRQ(c.card); }), c.status);
        Data data{};
        EXPECT_EQ(WaitStatusAtOnce([&] { return WaitForIRQData(c.card, 3, data.data()); }), c.status);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    // Named once each, though two waits failed so.
    for (const char* message : {"card D (0000:00:0e.0): ", "/dev/uio8 is missing", "card E (0000:00:0f.0): ",
                                "uio_pci_generic was named for the device but did not take it",
                                "no PCI 2.3 INTx masking"}) {
        EXPECT_NE(said.find(message), std::string::npos) << message << " in: " << said;
        EXPECT_EQ(said.find(message), said.rfind(message)) << message << " once in: " << said;
    }
    Data data{};
    EXPECT_EQ(WaitForIRQData(card::kUioBound, 2, data.data()), 2u);
    EXPECT_EQ(WaitForIRQData(card::kUioBound, 3, nullptr), 2u);
}

// A device that no driver holds may have been offered to uio_pci_generic
// through new_id, which leaves no trace. A process that may write its
// config file asks the device, as the kernel's probe does, whether
// INTX_DISABLE sticks: once per card, putting the command register back.
TEST(HardwareWaits, ADeviceBoundToNoDriverIsAskedOnceForItsIntxMaskingAndLeftAsItWas)
{
    FakeSysfs& sysfs = LibraryFixture::Get().sysfs;
    const std::string masking = LibraryFixture::Address(card::kMasking);
    const std::string before = sysfs.Config(masking);
    testing::internal::CaptureStderr();
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(WaitStatusAtOnce([] { return WaitForIRQ(card::kNoMasking); }), 11u);
        Data data{};
        EXPECT_EQ(WaitStatusAtOnce([&] { return WaitForIRQData(card::kNoMasking, 3, data.data()); }), 11u);
        EXPECT_EQ(WaitStatusAtOnce([] { return WaitForIRQ(card::kMasking); }), 8u);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string message = "card F (0000:00:10.0): the device has no PCI 2.3 INTx masking";
    EXPECT_NE(said.find(message), std::string::npos) << said;
    EXPECT_NE(said.find("so uio_pci_generic cannot take it"), std::string::npos) << said;
    EXPECT_EQ(said.find("lorvan:"), said.rfind("lorvan:")) << "one message, for the card without: " << said;

    EXPECT_TRUE(sysfs.ConfigWritten(masking)) << "the device with masking was asked";
    EXPECT_EQ(sysfs.Config(masking), before) << "and its command register put back";
    // Asked once: were it asked again now, it would answer that it has none.
    sysfs.RemoveIntxMasking(masking);
    EXPECT_EQ(WaitStatusAtOnce([] { return WaitForIRQ(card::kMasking); }), 8u);
}

TEST(HardwareWaits, ADeviceThatADriverHoldsOrIsNamedForOrThatTheProcessMayNotWriteIsNotAsked)
{
    struct Case {
        int card;
        std::uint32_t status;
        bool asked;
    };
    const Case cases[] = {
        {card::kUnboundA, 8, false}, // bound to another driver
        {card::kUnboundB, 8, false},
        {card::kRefused, 11, false}, // driver_override says it all
        {card::kReadOnly, 8, ProcessHasCapability(CAP_DAC_OVERRIDE)},
    };
    FakeSysfs& sysfs = LibraryFixture::Get().sysfs;
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        EXPECT_EQ(WaitStatusAtOnce([&] { return WaitForIRQ(c.card); }), c.status);
        EXPECT_EQ(sysfs.ConfigWritten(LibraryFixture::Address(c.card)), c.asked);
        EXPECT_EQ(sysfs.ConfigByte(LibraryFixture::Address(c.card), 5), 0x04) << "INTX_DISABLE as it was";
    }
    testing::internal::GetCapturedStderr();
}

// The system call a thread of this process sleeps in (Linux's
// /proc/self/task/<tid>/syscall), or -1.
long SystemCallOf(int tid)
{
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    file >> number;
    return number;
}

// One reader: the first wait reads the node, the waits that come while it
// reads sleep until its read releases them all, and the line, masked by the
// kernel at the interrupt, stays masked until the next wait opens it.
TEST(HardwareWaits, OneReadReleasesEveryPendingWaitAndTheNextWaitReopensTheLine)
{
    ServeOneInterrupt(card::kUioBound, 0);
    SetConfig(card::kUioBound, 5, 0x04); // as the kernel left it
    auto first = StartWait(card::kUioBound);
    ASSERT_TRUE(first->AwaitBlocked());
    EXPECT_TRUE(AwaitUnmasked(card::kUioBound)) << "a pending wait opens the line";
    EXPECT_EQ(SystemCallOf(first->Tid()), SYS_read) << "the first wait reads the node itself";

    std::vector<std::unique_ptr<BackgroundCall>> plain;
    std::vector<DataWait> data;
    for (int i = 0; i < 3; ++i) {
        plain.push_back(StartWait(card::kUioBound));
        data.push_back(StartDataWait(card::kUioBound));
    }
    for (auto& w : plain) ASSERT_TRUE(w->AwaitBlocked());
    for (auto& w : data) ASSERT_TRUE(w.call->AwaitBlocked());
    for (auto& w : plain) EXPECT_NE(SystemCallOf(w->Tid()), SYS_read) << "a second reader";
    for (auto& w : data) EXPECT_NE(SystemCallOf(w.call->Tid()), SYS_read) << "a second reader";

    SetConfig(card::kUioBound, 5, 0x04); // masked by the kernel at the interrupt
    RaiseInterrupt(0);
    ASSERT_TRUE(first->AwaitFinished());
    EXPECT_EQ(first->Status(), 0u);
    for (auto& w : plain) {
        ASSERT_TRUE(w->AwaitFinished());
        EXPECT_EQ(w->Status(), 0u);
    }
    for (auto& w : data) {
        ASSERT_TRUE(w.call->AwaitFinished());
        EXPECT_EQ(w.call->Status(), 0u);
        EXPECT_EQ(*w.data, (Data{0, 0, 0})) << "no data registers configured";
    }
    EXPECT_TRUE(AwaitIdle(0)) << "the card given up once no wait is pending";
    EXPECT_EQ(CommandHigh(card::kUioBound), 0x04) << "left masked with no wait pending";

    // The next wait, after the release, reads itself and opens the line again.
    auto next = StartWait(card::kUioBound);
    ASSERT_TRUE(next->AwaitBlocked());
    EXPECT_TRUE(AwaitUnmasked(card::kUioBound));
    EXPECT_EQ(SystemCallOf(next->Tid()), SYS_read);
    RaiseInterrupt(0);
    ASSERT_TRUE(next->AwaitFinished());
    EXPECT_EQ(next->Status(), 0u);
}

// While another program owned the card, this process's open of the node
// counted its interrupts; the next wait here is not released by them.
TEST(HardwareWaits, InterruptsThatCameWithNoWaitPendingDoNotReleaseTheNextWait)
{
    ServeOneInterrupt(card::kUioBound, 0);
    ASSERT_TRUE(AwaitIdle(0));
    SetConfig(card::kUioBound, 5, 0x04);
    RaiseInterrupt(0);
    RaiseInterrupt(0);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(CommandHigh(card::kUioBound), 0x04) << "nobody waits: the line is left alone";

    auto late = StartWait(card::kUioBound);
    ASSERT_TRUE(late->AwaitBlocked()) << "released by interrupts that came before it";
    EXPECT_TRUE(AwaitUnmasked(card::kUioBound)) << "the next wait re-enables the line";
    RaiseInterrupt(0);
    ASSERT_TRUE(late->AwaitFinished());
    EXPECT_EQ(late->Status(), 0u);
}

// A card that asserts its interrupt when a wait comes is acknowledged; one
// that still asserts then (no ack= that stops it) would interrupt at once,
// for ever, if its line were opened: it stays masked and the waits say why.
TEST(HardwareWaits, ACardThatStillAssertsAfterItsAcknowledgementStaysMaskedAndItsWaitsReturn15)
{
    ServeOneInterrupt(card::kStorm, 4);
    auto wait = StartWait(card::kStorm);
    ASSERT_TRUE(wait->AwaitBlocked());
    ASSERT_TRUE(AwaitUnmasked(card::kStorm));
    SetConfig(card::kStorm, 6, 0x08); // the card asserts INTx, and the ack does not stop it
    SetConfig(card::kStorm, 5, 0x04);
    RaiseInterrupt(4);
    ASSERT_TRUE(wait->AwaitFinished());
    EXPECT_EQ(wait->Status(), 0u);

    testing::internal::CaptureStderr();
    EXPECT_EQ(WaitStatusAtOnce([] { return WaitForIRQ(card::kStorm); }), 15u);
    Data data{};
    EXPECT_EQ(WaitStatusAtOnce([&] { return WaitForIRQData(card::kStorm, 3, data.data()); }), 15u);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("card 9 (0000:00:09.0) still asserts its interrupt after the acknowledgement"),
              std::string::npos) << said;
    EXPECT_EQ(said.find("lorvan:"), said.rfind("lorvan:")) << "said once: " << said;
    EXPECT_EQ(CommandHigh(card::kStorm), 0x04) << "never opened while the card asserts";
    EXPECT_TRUE(AwaitIdle(4)) << "a refused wait leaves the card to others";

    SetConfig(card::kStorm, 6, 0x00); // acknowledged at last
    wait = StartWait(card::kStorm);
    ASSERT_TRUE(wait->AwaitBlocked());
    ASSERT_TRUE(AwaitUnmasked(card::kStorm));
    SetConfig(card::kStorm, 5, 0x04);
    RaiseInterrupt(4);
    ASSERT_TRUE(wait->AwaitFinished());
    EXPECT_EQ(wait->Status(), 0u);
}

std::size_t OpenDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// A line that cannot be re-enabled (its config file refuses the write here;
// through lorvan-run, a helper that has ended or refuses) is a state of the
// card, not a device gone: its waits return 16 at once, the card keeps its
// open node and config file, and the cause is named once.
TEST(HardwareWaits, ACardWhoseLineCannotBeReenabledKeepsItsWaitObjectAndItsWaitsReturn16)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(WaitStatusAtOnce([] { return WaitForIRQ(card::kNoReenable); }), 16u);
    const std::size_t open = OpenDescriptors();
    std::vector<std::uint32_t> statuses;
    for (int i = 0; i < 200; ++i)
        statuses.push_back(i % 2 ? WaitForIRQ(card::kNoReenable) : WaitForIRQData(card::kNoReenable, 3, Data{}.data()));
    EXPECT_EQ(OpenDescriptors(), open) << "no descriptor opened per wait";
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(statuses, std::vector<std::uint32_t>(200, 16u));
    EXPECT_NE(said.find("lorvan: card 13 (0000:00:14.0): its interrupt line cannot be re-enabled (its config file "
                        "refused the write); it stays masked, and its waits return 16 until it can be\n"),
              std::string::npos) << said;
    EXPECT_EQ(said.find("lorvan:"), said.rfind("lorvan:")) << "said once: " << said;
    EXPECT_TRUE(AwaitIdle(11)) << "a refused wait leaves the card to others";
}

TEST(HardwareWaits, ADeviceThatGoesAwayEndsItsWaitsWithStatus6)
{
    auto first = StartWait(card::kFailing);
    auto second = StartDataWait(card::kFailing);
    ASSERT_TRUE(first->AwaitBlocked());
    ASSERT_TRUE(second.call->AwaitBlocked());
    EXPECT_TRUE(AwaitUnmasked(card::kFailing)) << "a line left masked before the first wait is re-enabled";
    testing::internal::CaptureStderr();
    close(LibraryFixture::Get().uioWriter[5]); // the UIO node ends
    LibraryFixture::Get().uioWriter[5] = -1;
    ASSERT_TRUE(first->AwaitFinished());
    ASSERT_TRUE(second.call->AwaitFinished());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first->Status(), 6u);
    EXPECT_EQ(second.call->Status(), 6u);
    EXPECT_EQ(*second.data, (Data{0xEE, 0xEE, 0xEE}));
    EXPECT_NE(said.find("card A (0000:00:0b.0): its UIO device failed"), std::string::npos) << said;

    LibraryFixture::Get().sysfs.Remove(LibraryFixture::Address(card::kRemoved));
    testing::internal::CaptureStderr();
    EXPECT_EQ(WaitStatusAtOnce([] { return WaitForIRQ(card::kRemoved); }), 6u);
    const std::string gone = testing::internal::GetCapturedStderr();
    EXPECT_NE(gone.find("card C (0000:00:0d.0) has left the bus, or came back with another number of I/O ports"),
              std::string::npos) << gone;
}

TEST(HardwareWaits, ACardWhoseNodeFailedOrThatCameBackIsServedAgainWithoutARestart)
{
    FakeSysfs& sysfs = LibraryFixture::Get().sysfs;
    LibraryFixture& f = LibraryFixture::Get();

    // The node of the failing card ends, then is back.
    if (f.uioWriter[5] >= 0)
        close(f.uioWriter[5]);
    f.uioWriter[5] = -1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(WaitStatusAtOnce([] { return WaitForIRQ(card::kFailing); }), 6u);
    testing::internal::GetCapturedStderr();
    std::filesystem::remove(sysfs.Root() / "dev" / "uio5");
    f.uioWriter[5] = sysfs.MakeUioNode(5);

    // The removed card is back, rebound with another interrupt line and node,
    // and given other ports by the rescan: the card follows it there.
    const std::string removed = LibraryFixture::Address(card::kRemoved);
    sysfs.Remove(removed);
    EXPECT_EQ(WaitStatusAtOnce([] { return WaitForIRQ(card::kRemoved); }), 6u);
    sysfs.Add({.address = removed, .device = 0x000a, .bars = {{0xd000, 0xd07f, kIoBarFlags}}, .irq = 19, .uio = 2});
    f.uioWriter[2] = sysfs.MakeUioNode(2);
    EXPECT_EQ(WaitStatusAtOnce([] { return WaitForIRQ(card::kRemoved); }), 6u) << "another size: another card";
    sysfs.Remove(removed);
    sysfs.Add({.address = removed, .device = 0x000a, .bars = {{0xd000, 0xd0ff, kIoBarFlags}}, .irq = 19, .uio = 2});
    testing::internal::CaptureStderr();
    for (const auto& [cardNumber, uio] : {std::pair{card::kFailing, 5}, std::pair{card::kRemoved, 2}}) {
        SCOPED_TRACE(cardNumber);
        auto wait = StartWait(cardNumber);
        ASSERT_TRUE(wait->AwaitBlocked());
        RaiseInterrupt(uio);
        ASSERT_TRUE(wait->AwaitFinished());
        EXPECT_EQ(wait->Status(), 0u);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("card C (0000:00:0d.0) is back at ports D000-D0FF (was C800-C8FF)"), std::string::npos)
        << said;
    if (HaveRawIo()) { // without port access the base is not given out
        std::uint32_t now = 0;
        ASSERT_EQ(QueryCardBase(card::kRemoved, &now), 0u);
        EXPECT_EQ(now, 0xd000u) << "the base follows the card";
    }
}

TEST(HardwareWaits, WhileAnotherProgramWaitsOnTheCardAWaitReturnsCardBusy)
{
    ServeOneInterrupt(card::kUioBound, 0);
    const int other = OpenNode(0);
    ASSERT_GE(other, 0);
    ASSERT_TRUE(AwaitLockable(other)) << "a program with no wait pending holds nothing";

    EXPECT_EQ(WaitStatusAtOnce([] { return WaitForIRQ(card::kUioBound); }), 14u);
    Data data{};
    EXPECT_EQ(WaitStatusAtOnce([&] { return WaitForIRQData(card::kUioBound, 3, data.data()); }), 14u);

    flock(other, LOCK_UN); // the other program's wait is over
    auto wait = StartWait(card::kUioBound);
    ASSERT_TRUE(wait->AwaitBlocked());
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "a pending wait holds the card";
    RaiseInterrupt(0);
    ASSERT_TRUE(wait->AwaitFinished());
    EXPECT_EQ(wait->Status(), 0u);
    EXPECT_TRUE(AwaitLockable(other)) << "given up once no wait is pending";
    close(other);
}

TEST(HardwareWaits, ACancelledWaitingThreadReturnsFromTheWaitAndLeavesNothingBehind)
{
    ServeOneInterrupt(card::kUioBound, 0);
    struct Call {
        std::atomic<std::uint32_t> status{0xDEAD};
        std::atomic<pid_t> tid{0};
    } call;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, [](void* arg) -> void* {
        auto* c = static_cast<Call*>(arg);
        c->tid = gettid();
        c->status = WaitForIRQ(card::kUioBound);
        pthread_testcancel(); // the cancellation comes here, after the library
        return nullptr;
    }, &call), 0);
    auto blocked = StartWait(card::kUioBound); // a second wait, so one of them follows
    ASSERT_TRUE(blocked->AwaitBlocked());
    for (int i = 0; i < 500 && call.tid == 0; ++i)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(pthread_cancel(thread), 0);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(call.status, 0xDEADu) << "still waiting: not cancelled inside the library";
    RaiseInterrupt(0);
    void* result = nullptr;
    ASSERT_EQ(pthread_join(thread, &result), 0);
    EXPECT_EQ(result, PTHREAD_CANCELED);
    EXPECT_EQ(call.status, 0u);
    ASSERT_TRUE(blocked->AwaitFinished());

    auto later = StartWait(card::kUioBound);
    ASSERT_TRUE(later->AwaitBlocked());
    RaiseInterrupt(0);
    ASSERT_TRUE(later->AwaitFinished());
    EXPECT_EQ(later->Status(), 0u);
}

// The program of the test below: threads go on calling the port functions
// while exit() runs the destructors of static objects. Under
// AddressSanitizer a read of anything freed ends it with a report.
// Told apart from a run that skipped the child's test, which also exits 0.
constexpr int kChildExitStatus = 42;

TEST(HardwareExit, ChildProgram)
{
    if (!std::getenv("LORVAN_EXIT_CHILD"))
        GTEST_SKIP() << "run by ThreadsStillInThePortFunctionsWhileTheProgramExitsReachNothingDestroyed";
    for (int i = 0; i < 2; ++i)
        std::thread([] {
            for (;;) {
                RelInPortB(card::kIsa, 0);
                RelInPortL(card::kUioBound, 4);
                InPortB(0x300);
                std::uint32_t base = 0;
                QueryCardBase(card::kUioBound, &base);
            }
        }).detach();
    std::this_thread::sleep_for(50ms);
    std::exit(kChildExitStatus);
}

TEST(HardwareExit, ThreadsStillInThePortFunctionsWhileTheProgramExitsReachNothingDestroyed)
{
    // A program of its own (this one, started again), as its exit is the test.
    std::vector<std::string> environment{"LORVAN_EXIT_CHILD=1"};
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe", filter = "--gtest_filter=HardwareExit.ChildProgram";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kChildExitStatus) << "status " << status;
}

} // namespace
