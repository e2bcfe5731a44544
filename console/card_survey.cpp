/*
 * Asks the driver library for the card count, then queries each index for its id and base, where a
 * failed query's error takes the place of that card's line and the loop goes on.
 */
#include "card_survey.h"

#include "hex.h"

#include <LORVAN.h>

#include <string>

namespace cardbench {

namespace {

std::string QueryErrorLine(std::string card, std::uint32_t status, const char* query)
{
    return card + ": error " + FormatUnsigned(status) + " in " + query + ".";
}

} // namespace

void SurveyCards(const LineSink& countLine, const LineSink& cardLine)
{
    // The count is signed: zero or a negative value is still reported, and the loop then makes no
    // queries.
    const std::int32_t count = GetNumCards();
    countLine(FormatSigned(count) + " cards detected");

    for (std::int32_t card = 0; card < count; ++card) {
        const std::string index = FormatHex(static_cast<std::uint32_t>(card));
        std::uint32_t id = 0;
        if (const std::uint32_t status = QueryCardID(card, &id); status != 0) {
            cardLine(QueryErrorLine(index, status, "QueryCardID"));
            continue;
        }
        std::uint32_t base = 0;
        if (const std::uint32_t status = QueryCardBase(card, &base); status != 0) {
            cardLine(QueryErrorLine(index, status, "QueryCardBase"));
            continue;
        }
        cardLine(index + ": " + FormatHex(id) + " @ " + FormatHex(base));
    }
}

} // namespace cardbench
