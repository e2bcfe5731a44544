#include "card_survey.h"

#include <lorvan_fake.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Survey {
    std::vector<std::string> count;
    std::vector<std::string> cards;
};

Survey RunSurvey()
{
    Survey survey;
    cardbench::SurveyCards([&](std::string_view line) { survey.count.emplace_back(line); },
                           [&](std::string_view line) { survey.cards.emplace_back(line); });
    return survey;
}

TEST(CardSurvey, ListsEachCardOrTheQueryThatFailed)
{
    fake::Reset();
    std::vector<fake::Card> cards(17, fake::Card{0, 0x5, 0, 0x300});
    cards[1] = {7, 0, 0, 0x320};           // id query fails: base is never asked
    cards[2] = {0, 0x6, 0xFFFFFFFF, 0};    // base query fails, status shown unsigned
    cards[3] = {0, 0xFFFFFFFF, 0, 0x80000000};
    fake::SetCards(cards);

    const Survey survey = RunSurvey();

    EXPECT_EQ(survey.count, std::vector<std::string>{"17 cards detected"});
    ASSERT_EQ(survey.cards.size(), 17u);
    EXPECT_EQ(survey.cards[0], "0: 5 @ 300");
    EXPECT_EQ(survey.cards[1], "1: error 7 in QueryCardID.");
    EXPECT_EQ(survey.cards[2], "2: error 4294967295 in QueryCardBase.");
    EXPECT_EQ(survey.cards[3], "3: FFFFFFFF @ 80000000");
    EXPECT_EQ(survey.cards[10], "A: 5 @ 300");
    EXPECT_EQ(survey.cards[16], "10: 5 @ 300");

    const std::vector<std::string> calls = fake::Calls();
    const std::vector<std::string> firstCalls(calls.begin(), calls.begin() + 6);
    EXPECT_EQ(firstCalls, (std::vector<std::string>{"GetNumCards()", "QueryCardID(0)",
                                                     "QueryCardBase(0)", "QueryCardID(1)",
                                                     "QueryCardID(2)", "QueryCardBase(2)"}));
}

TEST(CardSurvey, NoCardsOrANegativeCountGiveOnlyTheCountLine)
{
    for (std::int32_t count : {0, -1}) {
        SCOPED_TRACE(count);
        fake::Reset();
        fake::SetNumCards(count);
        const Survey survey = RunSurvey();
        EXPECT_EQ(survey.count, std::vector<std::string>{std::to_string(count) + " cards detected"});
        EXPECT_TRUE(survey.cards.empty());
        EXPECT_EQ(fake::Calls(), std::vector<std::string>{"GetNumCards()"});
    }
}

} // namespace
