#pragma once

#include <string>
#include <vector>

// The command line CreateProcess takes for a program and its arguments,
// each quoted so that the C run-time's parser in the child reads it back
// unchanged: quotes escaped, backslashes doubled where they precede a quote.
std::string WindowsCommandLine(const std::string& program, const std::vector<std::string>& args);
