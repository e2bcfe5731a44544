// What every libLORVAN promises, whichever implementation is loaded: the
// stand-in and the hardware library both pass these. Status 1 is "no such
// card", 2 "bad argument"; a relative read on no card gives all ones; calls
// that fail on their arguments return at once. The process must see at least
// one card.

#include <LORVAN.h>

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>

namespace {

TEST(LorvanContract, ThereIsACardToTest)
{
    ASSERT_GE(GetNumCards(), 1) << "configure at least one card for the contract tests";
    EXPECT_EQ(GetNumCards(), GetNumCards());
}

TEST(LorvanContract, CardNumbersOutsideTheCountAreNoSuchCard)
{
    const std::int32_t count = GetNumCards();
    for (const std::int32_t card : {-1, count, count + 1, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(card);
        std::uint32_t value = 0xEEEEEEEE;
        std::array<std::uint8_t, 3> data{0xEE, 0xEE, 0xEE};
        EXPECT_EQ(QueryCardID(card, &value), 1u);
        EXPECT_EQ(QueryCardBase(card, &value), 1u);
        EXPECT_EQ(value, 0xEEEEEEEEu);
        EXPECT_EQ(QueryCardID(card, nullptr), 1u);
        EXPECT_EQ(WaitForIRQ(card), 1u);
        EXPECT_EQ(WaitForIRQData(card, 3, data.data()), 1u);
        EXPECT_EQ(WaitForIRQData(card, 3, nullptr), 1u);
        EXPECT_EQ(data, (std::array<std::uint8_t, 3>{0xEE, 0xEE, 0xEE}));
        EXPECT_EQ(RelInPortB(card, 0), 0xFF);
        EXPECT_EQ(RelInPort(card, 0), 0xFFFF);
        EXPECT_EQ(RelInPortL(card, 0), 0xFFFFFFFFu);
        RelOutPortB(card, 0, 0);
        RelOutPort(card, 0, 0);
        RelOutPortL(card, 0, 0);
    }
}

TEST(LorvanContract, NullPointersAndByteCountsOtherThanThreeAreBadArguments)
{
    const std::int32_t count = GetNumCards();
    for (std::int32_t card = 0; card < count; ++card) {
        SCOPED_TRACE(card);
        EXPECT_EQ(QueryCardID(card, nullptr), 2u);
        EXPECT_EQ(QueryCardBase(card, nullptr), 2u);
        EXPECT_EQ(WaitForIRQData(card, 3, nullptr), 2u);
        std::array<std::uint8_t, 4> data{0xEE, 0xEE, 0xEE, 0xEE};
        for (const std::uint32_t bytes : {0u, 1u, 2u, 4u, 0xFFFFFFFFu})
            EXPECT_EQ(WaitForIRQData(card, bytes, data.data()), 2u) << bytes;
        EXPECT_EQ(data, (std::array<std::uint8_t, 4>{0xEE, 0xEE, 0xEE, 0xEE}));
    }
}

TEST(LorvanContract, QueriesAreStable)
{
    for (std::int32_t card = 0; card < GetNumCards(); ++card) {
        std::uint32_t first = 0, again = 0;
        const std::uint32_t status = QueryCardID(card, &first);
        EXPECT_EQ(QueryCardID(card, &again), status);
        if (status == 0) {
            EXPECT_EQ(first, again);
        }
        const std::uint32_t baseStatus = QueryCardBase(card, &first);
        EXPECT_EQ(QueryCardBase(card, &again), baseStatus);
        if (baseStatus == 0) {
            EXPECT_EQ(first, again);
        }
    }
}

} // namespace
