#pragma once

#include <atomic>
#include <cstddef>

namespace cardbench::cli {

// The process's standard input and output as plain byte channels: all that
// cardbench-cli asks of the operating system. standard_io_posix.cpp has the
// POSIX calls; another system gets its own file with these six functions.

// What one transfer did: the bytes moved, and the system's error number if it
// failed (0 if not).
struct IoResult {
    std::size_t bytes = 0;
    int error = 0;
};

// Waits until some input is there and reads it; 0 bytes and no error at the
// end of the input.
IoResult ReadStandardInput(char* buffer, std::size_t size);

// Writes all of the data unless an error stops it.
IoResult WriteStandardOutput(const char* data, std::size_t size);

bool StandardOutputIsTerminal();

// When the reader of our output has gone away (a closed pipe), writing fails
// with an error instead of killing the process with a signal, so the run can
// stop and say why.
void TreatClosedPipeAsWriteError();

// From now on Ctrl-C (and on POSIX systems SIGTERM) do not end the process:
// each sets stop, which the program looks at when it can. No thread is
// started for it, so a run without other threads stays single-threaded.
void CatchStopSignals(std::atomic<bool>& stop);

} // namespace cardbench::cli
