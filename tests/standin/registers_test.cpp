// The stand-in's simulated cards as seen through the LORVAN calls: card
// queries, the byte registers at each width, the open bus and relative ports.

#include <LORVAN.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

constexpr std::uint32_t kCard0 = 0x300;
constexpr std::uint32_t kCard1 = 0x320;

// Every register of both cards except 1Fh (reading it is harmless, but it
// counts raises, which other threads of a test may cause).
std::vector<std::uint8_t> SnapshotRegisters()
{
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t base : {kCard0, kCard1})
        for (std::uint32_t p = 0; p < 0x1F; ++p)
            bytes.push_back(static_cast<std::uint8_t>(InPortB(base + p)));
    return bytes;
}

TEST(StandinCards, TwoCardsWithFixedIdsAndBases)
{
    EXPECT_EQ(GetNumCards(), 2);
    const std::array<std::uint32_t, 2> ids{0xCA7D0001, 0xCA7D0002};
    const std::array<std::uint32_t, 2> bases{kCard0, kCard1};
    for (std::int32_t card = 0; card < 2; ++card) {
        std::uint32_t id = 0, base = 0;
        EXPECT_EQ(QueryCardID(card, &id), 0u);
        EXPECT_EQ(QueryCardBase(card, &base), 0u);
        EXPECT_EQ(id, ids[card]);
        EXPECT_EQ(base, bases[card]);
    }
    EXPECT_NE(QueryCardID(0, nullptr), 0u);
    EXPECT_NE(QueryCardBase(1, nullptr), 0u);
}

TEST(StandinCards, RegistersReadBackAtEachWidthLowByteFirst)
{
    OutPortB(0x305, 0xA5);
    EXPECT_EQ(InPortB(0x305), 0x00A5);

    OutPort(0x310, 0x1234);
    EXPECT_EQ(InPort(0x310), 0x1234);
    EXPECT_EQ(InPortB(0x310), 0x34);
    EXPECT_EQ(InPortB(0x311), 0x12);

    OutPortL(0x328, 0x89ABCDEF);
    EXPECT_EQ(InPortL(0x328), 0x89ABCDEFu);
    EXPECT_EQ(InPortB(0x328), 0xEF);
    EXPECT_EQ(InPortB(0x32B), 0x89);
    EXPECT_EQ(InPort(0x329), 0xABCD);

    // Bytes written one at a time compose the wider reads.
    for (std::uint32_t i = 0; i < 4; ++i)
        OutPortB(0x314 + i, static_cast<std::uint8_t>(0x11 * (i + 1)));
    EXPECT_EQ(InPortL(0x314), 0x44332211u);

    // The timer register reads back its period; 0 keeps the timer off.
    OutPortB(0x33B, 0);
    EXPECT_EQ(InPortB(0x33B), 0);
}

TEST(StandinCards, AccessesStraddlingACardEdgeMeetTheOpenBus)
{
    OutPort(0x2FF, 0x5A77); // 2FFh belongs to no card; 5Ah lands in 300h
    EXPECT_EQ(InPortB(0x300), 0x5A);
    EXPECT_EQ(InPort(0x2FF), 0x5AFF);

    OutPortB(0x33E, 0x3C); // card 1's last data byte, below its count at 33Fh
    const std::uint32_t count = InPortB(0x33F);
    EXPECT_EQ(InPort(0x33F), 0xFF00 | count);
    EXPECT_EQ(InPortL(0x33E), 0xFFFF003Cu | count << 8);
}

TEST(StandinCards, PortsOfNoCardReadAllOnesAndIgnoreWrites)
{
    for (std::uint32_t port : {0x0u, 0x2F0u, 0x340u, 0x1000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(port);
        OutPortB(port, 0);
        OutPort(port, 0);
        OutPortL(port, 0);
        EXPECT_EQ(InPortB(port), 0x00FF);
        EXPECT_EQ(InPort(port), 0xFFFF);
        EXPECT_EQ(InPortL(port), 0xFFFFFFFFu);
    }
}

TEST(StandinCards, RelativePortIsBasePlusPort)
{
    struct Case {
        std::int32_t card;
        std::uint32_t port;
        std::uint32_t absolute;
    };
    const Case cases[] = {
        {0, 0x00, 0x300}, {0, 0x1A, 0x31A}, {1, 0x05, 0x325},
        {0, 0x20, 0x320}, // past card 0's ports lies card 1
    };
    std::uint8_t value = 0x10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.absolute);
        RelOutPortB(c.card, c.port, ++value);
        EXPECT_EQ(InPortB(c.absolute), value);
        OutPortB(c.absolute, ++value);
        EXPECT_EQ(RelInPortB(c.card, c.port), value);
    }

    RelOutPort(1, 2, 0xBEEF);
    EXPECT_EQ(InPort(0x322), 0xBEEF);
    RelOutPortL(0, 0x10, 0xCAFEF00D);
    EXPECT_EQ(InPortL(0x310), 0xCAFEF00Du);
    EXPECT_EQ(RelInPort(1, 2), 0xBEEF);
    EXPECT_EQ(RelInPortL(0, 0x10), 0xCAFEF00Du);
    EXPECT_EQ(RelInPortL(1, 0x40), 0xFFFFFFFFu); // 360h: open bus
}

TEST(StandinCards, CardIndexThatDoesNotExist)
{
    for (std::uint32_t p = 0; p < 0x1F; ++p) {
        const bool timer = p == 0x1B; // keep the interrupt timers off
        OutPortB(kCard0 + p, timer ? 0 : static_cast<std::uint8_t>(p));
        OutPortB(kCard1 + p, timer ? 0 : static_cast<std::uint8_t>(0x80 + p));
    }
    const std::vector<std::uint8_t> before = SnapshotRegisters();

    for (std::int32_t card : {-1, 2, 3, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(card);
        std::uint32_t id = 0x5EED, base = 0x5EED;
        EXPECT_NE(QueryCardID(card, &id), 0u);
        EXPECT_NE(QueryCardBase(card, &base), 0u);
        EXPECT_EQ(id, 0x5EEDu);
        EXPECT_EQ(base, 0x5EEDu);

        EXPECT_EQ(RelInPortB(card, 0), 0x00FF);
        EXPECT_EQ(RelInPort(card, 0), 0xFFFF);
        EXPECT_EQ(RelInPortL(card, 0), 0xFFFFFFFFu);

        for (std::uint32_t port : {0x0u, 0x4u, 0x300u, 0x320u}) {
            RelOutPortB(card, port, 0xEE);
            RelOutPort(card, port, 0xEEEE);
            RelOutPortL(card, port, 0xEEEEEEEE);
        }
    }
    EXPECT_EQ(SnapshotRegisters(), before);
}

} // namespace
