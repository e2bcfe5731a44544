#pragma once
// lorvan-run's own options, --help and --version, which come before any
// PROGRAM: what the launcher says about itself without doing anything.

#include <optional>

namespace lorvan::run {

// The exit status when argv asks for the help, the version or is a usage
// error (the text printed on standard output or error); nullopt when argv
// names a PROGRAM to start.
std::optional<int> AnswerOwnOptions(int argc, char** argv);

} // namespace lorvan::run
