// The hardware libLORVAN through its C functions, over the fake sysfs tree
// of library_fixture: the card survey and its statuses, port access on a
// kernel that refuses it, and interrupt waits served by the listener, with
// FIFOs standing in for /dev/uioN. ctest runs this twice: as is, and with
// CAP_SYS_RAWIO and the file-permission override dropped.

#include "../standin/background_call.h"
#include "library_fixture.h"

#include <LORVAN.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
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

// Makes sure the card's listener runs: one wait, released by one interrupt.
void StartListener(int cardNumber, int uio)
{
    auto wait = StartWait(cardNumber);
    ASSERT_TRUE(wait->AwaitBlocked());
    RaiseInterrupt(uio);
    ASSERT_TRUE(wait->AwaitFinished());
    ASSERT_EQ(wait->Status(), 0u);
}

std::uint32_t WaitStatusAtOnce(std::function<std::uint32_t()> call)
{
    BackgroundCall wait(std::move(call));
    return wait.AwaitFinished(2s) ? wait.Status() : 0xDEAD;
}

TEST(HardwareSurvey, CardsInFileOrderWithTheirIdsBasesAndStatuses)
{
    ASSERT_EQ(GetNumCards(), card::kCount);
    const std::uint32_t portStatus = HaveRawIo() ? 0 : 3;
    struct Expect {
        int card;
        std::uint32_t idStatus, id, baseStatus, base;
    };
    const Expect expected[] = {
        {card::kListened, 0, 0x12340001, portStatus, 0xc000},
        {card::kUnboundA, 0, 0x12340002, portStatus, 0xc100}, // PCI address order
        {card::kUnboundB, 0, 0x12340002, portStatus, 0xc200},
        {card::kNoIoBar, 0, 0x12340003, 4, 0},
        {card::kNoIrq, 0, 0x12340004, portStatus, 0xc300},
        {card::kNoMatch, 9, 0, 9, 0},
        {card::kBadLine, 10, 0, 10, 0},
        {card::kIsa, 0, 5, portStatus, 0x300},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.card);
        std::uint32_t id = 0xEEEEEEEE, base = 0xEEEEEEEE;
        EXPECT_EQ(QueryCardID(e.card, &id), e.idStatus);
        EXPECT_EQ(id, e.idStatus ? 0xEEEEEEEE : e.id);
        EXPECT_EQ(QueryCardBase(e.card, &base), e.baseStatus);
        EXPECT_EQ(base, e.baseStatus ? 0xEEEEEEEE : e.base);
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
    EXPECT_EQ(RelInPort(card::kListened, 0xFE), 0xFFFF);
    EXPECT_EQ(RelInPortL(card::kIsa, 0x1C), 0xFFFFFFFFu);
    RelOutPortL(card::kIsa, 0, 0x12345678);
    std::thread([] { EXPECT_EQ(InPortB(0x300), 0xFF); }).join(); // another thread, its own grant
    const std::string said = testing::internal::GetCapturedStderr();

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
    EXPECT_EQ(RelInPortB(card::kListened, 0x100), 0xFF);
    EXPECT_EQ(RelInPort(card::kListened, 0xFF), 0xFFFF);
    EXPECT_EQ(RelInPortL(card::kIsa, 0x1D), 0xFFFFFFFFu);
    EXPECT_EQ(RelInPortL(card::kIsa, 0xFFFFFFFF), 0xFFFFFFFFu);
    EXPECT_EQ(RelInPortB(card::kNoIoBar, 0), 0xFF);
    EXPECT_EQ(RelInPortB(card::kNoMatch, 0), 0xFF);
    EXPECT_EQ(RelInPortB(card::kCount, 0), 0xFF);
    RelOutPortB(card::kListened, 0x100, 1);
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
        {card::kNoNode, 6},
    };
    if (!HaveRawIo())
        cases.push_back({card::kAcknowledged, 3}); // its ack and data registers need port I/O
    if (!ProcessHasCapability(CAP_DAC_OVERRIDE))
        cases.push_back({card::kLocked, 7});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        EXPECT_EQ(WaitStatusAtOnce([&] { return WaitForIRQ(c.card); }), c.status);
        Data data{};
        EXPECT_EQ(WaitStatusAtOnce([&] { return WaitForIRQData(c.card, 3, data.data()); }), c.status);
    }
    Data data{};
    EXPECT_EQ(WaitForIRQData(card::kListened, 2, data.data()), 2u);
    EXPECT_EQ(WaitForIRQData(card::kListened, 3, nullptr), 2u);
}

TEST(HardwareWaits, OneInterruptReleasesEveryPendingWaitAndReenablesTheLine)
{
    std::vector<std::unique_ptr<BackgroundCall>> plain;
    std::vector<DataWait> data;
    for (int i = 0; i < 3; ++i) {
        plain.push_back(StartWait(card::kListened));
        data.push_back(StartDataWait(card::kListened));
    }
    for (auto& w : plain) ASSERT_TRUE(w->AwaitBlocked());
    for (auto& w : data) ASSERT_TRUE(w.call->AwaitBlocked());

    SetConfig(card::kListened, 5, 0x04); // masked by the kernel at the interrupt
    RaiseInterrupt(0);
    for (auto& w : plain) {
        ASSERT_TRUE(w->AwaitFinished());
        EXPECT_EQ(w->Status(), 0u);
    }
    for (auto& w : data) {
        ASSERT_TRUE(w.call->AwaitFinished());
        EXPECT_EQ(w.call->Status(), 0u);
        EXPECT_EQ(*w.data, (Data{0, 0, 0})) << "no data registers configured";
    }
    EXPECT_TRUE(AwaitUnmasked(card::kListened)) << "INTX_DISABLE cleared";
}

TEST(HardwareWaits, AnInterruptWithNoWaitPendingIsDroppedAndTheLineReenabled)
{
    StartListener(card::kListened, 0);
    SetConfig(card::kListened, 5, 0x04);
    RaiseInterrupt(0);
    ASSERT_TRUE(AwaitUnmasked(card::kListened));

    auto late = StartWait(card::kListened);
    ASSERT_TRUE(late->AwaitBlocked()) << "released by an interrupt that came before it";
    RaiseInterrupt(0);
    ASSERT_TRUE(late->AwaitFinished());
    EXPECT_EQ(late->Status(), 0u);
}

TEST(HardwareWaits, ACardThatKeepsAssertingStaysMaskedUntilAWaitComesAndSaysSoOnce)
{
    StartListener(card::kStorm, 4);
    testing::internal::CaptureStderr();
    for (int round = 0; round < 2; ++round) {
        auto wait = StartWait(card::kStorm);
        ASSERT_TRUE(wait->AwaitBlocked());
        ASSERT_TRUE(AwaitUnmasked(card::kStorm)) << "a pending wait re-enables the line";
        SetConfig(card::kStorm, 6, 0x08); // the card asserts INTx, and the ack does not stop it
        SetConfig(card::kStorm, 5, 0x04);
        RaiseInterrupt(4);
        ASSERT_TRUE(wait->AwaitFinished());
        EXPECT_EQ(wait->Status(), 0u);
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(CommandHigh(card::kStorm), 0x04) << "left masked with nobody waiting";
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("card 9 (0000:00:09.0) still asserts its interrupt"), std::string::npos) << said;
    EXPECT_EQ(said.find("lorvan:"), said.rfind("lorvan:")) << "said once: " << said;

    SetConfig(card::kStorm, 6, 0x00); // acknowledged at last
    auto wait = StartWait(card::kStorm);
    ASSERT_TRUE(wait->AwaitBlocked());
    ASSERT_TRUE(AwaitUnmasked(card::kStorm));
    SetConfig(card::kStorm, 5, 0x04);
    RaiseInterrupt(4);
    ASSERT_TRUE(wait->AwaitFinished());
    EXPECT_TRUE(AwaitUnmasked(card::kStorm));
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
    ASSERT_TRUE(first->AwaitFinished());
    ASSERT_TRUE(second.call->AwaitFinished());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first->Status(), 6u);
    EXPECT_EQ(second.call->Status(), 6u);
    EXPECT_EQ(*second.data, (Data{0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(WaitStatusAtOnce([] { return WaitForIRQ(card::kFailing); }), 6u);
    EXPECT_NE(said.find("card A (0000:00:0b.0): its UIO device failed"), std::string::npos) << said;

    LibraryFixture::Get().sysfs.Remove(LibraryFixture::Address(card::kRemoved));
    EXPECT_EQ(WaitStatusAtOnce([] { return WaitForIRQ(card::kRemoved); }), 6u);
}

} // namespace
