// The per-thread record of ioperm grants, with the kernel call replaced by a
// recorder, and the bounds of relative access.

#include "card_table.h"
#include "kernel_lockdown.h"
#include "port_access.h"
#include "port_grants.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>
#include <utility>
#include <vector>

namespace {

using lorvan::PortGrants;

std::vector<std::pair<std::uint32_t, std::uint32_t>> asked;
int refusal = 0;
std::vector<int> reported;

int RecordGrant(std::uint32_t first, std::uint32_t count)
{
    asked.emplace_back(first, count);
    return refusal;
}

void RecordRefusal(int error) { reported.push_back(error); }

class PortGrantsTest : public testing::Test {
protected:
    void SetUp() override
    {
        asked.clear();
        reported.clear();
        refusal = 0;
    }
};

TEST_F(PortGrantsTest, EachRangeIsAskedForOnceThenHeldWithoutAsking)
{
    PortGrants grants(RecordGrant, RecordRefusal);
    EXPECT_TRUE(grants.Hold(0x300, 1));
    EXPECT_TRUE(grants.Hold(0x300, 1));
    EXPECT_TRUE(grants.Hold(0x302, 2, 0x300, 0x20)); // a card's first access asks for all its ports
    EXPECT_TRUE(grants.Hold(0x31C, 4, 0x300, 0x20));
    EXPECT_TRUE(grants.Hold(0x31F, 1));
    EXPECT_TRUE(grants.Hold(0x300, 2)); // 300h and 301h, both held by now
    EXPECT_EQ(asked, (decltype(asked){{0x300, 1}, {0x300, 0x20}}));
    EXPECT_TRUE(reported.empty());
}

TEST_F(PortGrantsTest, AccessesOutsideTheIoSpaceAreRefusedWithoutAsking)
{
    PortGrants grants(RecordGrant, RecordRefusal);
    EXPECT_FALSE(grants.Hold(0x10000, 1));
    EXPECT_FALSE(grants.Hold(0xFFFF, 2)); // would wrap to port 0
    EXPECT_FALSE(grants.Hold(0xFFFFFFFF, 4));
    EXPECT_FALSE(grants.Hold(0x300, 0));
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(grants.Hold(0xFFFC, 4));
}

TEST_F(PortGrantsTest, ARefusalIsReportedAndAskedAgainNextTime)
{
    PortGrants grants(RecordGrant, RecordRefusal);
    refusal = EPERM;
    EXPECT_FALSE(grants.Hold(0x3F8, 1));
    EXPECT_FALSE(grants.Hold(0x3F8, 1));
    EXPECT_EQ(grants.LastError(), EPERM);
    EXPECT_EQ(reported, (std::vector<int>{EPERM, EPERM}));
    refusal = 0; // say the capability was granted meanwhile
    EXPECT_TRUE(grants.Hold(0x3F8, 1));
    EXPECT_EQ(asked.size(), 3u);
}

TEST(ThreadPortGrants, EveryThreadHasItsOwnRecord)
{
    // ioperm() grants the calling thread only, so two threads must not share one.
    PortGrants* mine = &lorvan::ThreadPortGrants();
    PortGrants* other = nullptr;
    PortGrants* otherSeenBefore = mine;
    std::thread([&] {
        otherSeenBefore = lorvan::threadGrants;
        other = &lorvan::ThreadPortGrants();
    }).join();
    EXPECT_NE(mine, other);
    EXPECT_EQ(mine, &lorvan::ThreadPortGrants());
    EXPECT_EQ(lorvan::threadGrants, mine) << "what the port functions look at";
    EXPECT_EQ(otherSeenBefore, nullptr) << "a new thread starts with no record";
}

TEST_F(PortGrantsTest, RangesHeldFromTheStartAreHeldWithoutAsking)
{
    // What a launcher granted before the program started: every thread holds it.
    PortGrants grants(RecordGrant, RecordRefusal, {{0x300, 0x20}, {0xFFFF0, 0x10}});
    refusal = EPERM; // and the process itself may not ask for more
    EXPECT_TRUE(grants.Holds(0x300, 1));
    EXPECT_TRUE(grants.Hold(0x31C, 4, 0x300, 0x20));
    EXPECT_TRUE(grants.Hold(0x31F, 1));
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(grants.Hold(0x31E, 4)) << "runs past the range";
    EXPECT_FALSE(grants.Hold(0x2FF, 1));
    EXPECT_FALSE(grants.Holds(0xFFFF, 1)) << "a range outside the I/O space is ignored";
    EXPECT_EQ(asked, (decltype(asked){{0x31E, 4}, {0x2FF, 1}}));
}

TEST(PortsHeldFromStart, NoneUntilALauncherHandsSomeOver)
{
    EXPECT_TRUE(lorvan::PortsHeldFromStart().empty());
}

TEST(CardPort, RelativeAccessMustLieWhollyInsideTheCard)
{
    lorvan::ServedCard card{lorvan::Card{}};
    card.base = 0xC000;
    card.portCount = 0x100;
    struct Case {
        std::uint32_t offset;
        unsigned bytes;
        bool inside;
    };
    const Case cases[] = {
        {0, 1, true},     {0xFF, 1, true},    {0xFC, 4, true},  {0xFD, 4, false},
        {0xFF, 2, false}, {0x100, 1, false},  {0xFFFFFFFF, 1, false}, {0xFFFFFFFE, 4, false},
    };
    for (const Case& c : cases) {
        std::uint32_t port = 0;
        EXPECT_EQ(lorvan::CardPort(card, c.offset, c.bytes, port), c.inside) << c.offset << "/" << c.bytes;
        if (c.inside) {
            EXPECT_EQ(port, 0xC000 + c.offset);
        }
    }
    lorvan::ServedCard unmatched{lorvan::Card{}}; // what a line that matched no device becomes: no ports at all
    unmatched.entryStatus = 9;
    std::uint32_t port = 0;
    EXPECT_FALSE(lorvan::CardPort(unmatched, 0, 1, port));
    EXPECT_EQ(lorvan::AllOnes(1), 0xFFu);
    EXPECT_EQ(lorvan::AllOnes(2), 0xFFFFu);
    EXPECT_EQ(lorvan::AllOnes(4), 0xFFFFFFFFu);
}

TEST(KernelLockdown, TheBracketedModeIsTheCurrentOne)
{
    const std::pair<const char*, const char*> cases[] = {
        {"[none] integrity confidentiality\n", "none"},
        {"none [integrity] confidentiality\n", "integrity"},
        {"none integrity [confidentiality]\n", "confidentiality"},
        {"", "none"}, // no lockdown support (or no securityfs): nothing is refused
        {"none integrity\n", "none"},
    };
    for (const auto& [text, mode] : cases)
        EXPECT_EQ(lorvan::LockdownMode(text), mode) << text;
}

} // namespace
