#pragma once

#include <string>
#include <string_view>

namespace cardbench {

// What the error report of an exception that left an event handler shows:
// a modal box with a stop icon and one OK button, captioned with the
// application title, the message with the usual full stop.
struct ErrorReportContent {
    std::string caption;
    std::string text;
};

ErrorReportContent ErrorReportFor(std::string_view message, std::string_view applicationTitle);

// The message of the exception being handled; call it only inside a catch
// block. A std::exception gives its what(), a thrown string its text, and
// anything else a message that says an error of unknown kind occurred.
std::string CurrentExceptionMessage();

} // namespace cardbench
