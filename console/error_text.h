#pragma once

#include <string>
#include <string_view>

namespace cardbench {

// The text of the error report for an exception message: a full stop is
// added when the message is not empty and its last character comes after "."
// in character code. So "value" gets one, while "done." and "stop!" keep
// their ending; "why?" gets one too, as "?" comes after ".".
std::string ErrorReportText(std::string_view message);

} // namespace cardbench
