#pragma once

#include <sstream>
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

// An output file that takes no data, and the error number every write to it
// fails with: /dev/full (ENOSPC) on Linux; on Windows a file opened for
// reading only (EACCES).
extern const char* const kUnwritableOutput;
extern const int kUnwritableOutputError;

// A process's output as its lines, without their line ends.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
