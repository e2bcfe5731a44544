#pragma once

#include <string>
#include <vector>

struct ProcessResult {
    int exitStatus = -1; // -1 if it did not exit normally
    std::string out;
    std::string err;
};

// Runs the program with the arguments, feeding it the input on standard
// input, and collects standard output and error (through temporary files, so
// no pipe can fill up) and the exit status. With stdoutPath the output goes
// to that file instead and ProcessResult::out stays empty.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input = {}, const std::string& stdoutPath = {});

// A stdoutPath that takes no data: every write to it fails.
extern const char* const kUnwritableOutput;
