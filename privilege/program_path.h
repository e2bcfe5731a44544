#pragma once

// The program lorvan-run starts: a name with a slash as given, otherwise
// looked up in PATH as a shell does. It must be a regular file.

#include <string>

namespace lorvan::run {

// The path to execute, or an empty string with why set to one line.
std::string FindProgram(const std::string& name, const char* searchPath, std::string& why);

} // namespace lorvan::run
