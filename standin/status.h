#pragma once

#include "lorvan_status.h"

// The statuses the stand-in's queries and waits return: the first two of
// libLORVAN's, with the same meaning (a card index that is not 0 or 1; a
// null pointer, or a data count other than 3).
namespace standin::status {
using lorvan::status::kBadArgument;
using lorvan::status::kNoSuchCard;
using lorvan::status::kOk;
} // namespace standin::status
