#pragma once

#include <functional>
#include <string_view>

namespace cardbench {

using LineSink = std::function<void(std::string_view line)>;

// Asks the driver library for its cards and describes them: first the count
// line ("2 cards detected") to countLine, then one line per card to cardLine,
// either "0: 5 @ 300" (index, id, base in hex) or the status of the query
// that failed ("1: error 7 in QueryCardID.").
void SurveyCards(const LineSink& countLine, const LineSink& cardLine);

} // namespace cardbench
