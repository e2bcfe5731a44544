/*
 * Turns the line breaks of a failure message into spaces and writes it to standard error as one
 * flushed line.
 */
#include "main_window_creation.h"

#include <algorithm>
#include <cstdio>

namespace cardbench {

void ReportMainWindowFailure(const std::string& message)
{
    std::string line = "cardbench: cannot create the main window: " + message;
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    line += '\n';
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

} // namespace cardbench
