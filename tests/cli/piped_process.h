#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// A program started with a pipe to its standard input, for tests that talk to
// it the way a script does: write a command, read the answer, keep the pipe
// open. Its standard output is a pipe the test reads, a pipe whose reading
// end is already closed, or a file; standard error is a pipe read at the end.
// The program starts with SIGPIPE at its default action, whatever the test
// process does with it. (Windows has no such signal: there a write to a
// closed pipe always fails, and TermSignal is 0.)
class PipedProcess {
public:
    enum class Output { Pipe, ClosedPipe, File };

    PipedProcess(const std::string& program, const std::vector<std::string>& args,
                 Output output = Output::Pipe, const std::string& outputFile = {});
    // Kills the program if it still runs (a test that failed half-way).
    ~PipedProcess();
    PipedProcess(const PipedProcess&) = delete;
    PipedProcess& operator=(const PipedProcess&) = delete;

    // False if the program no longer reads its input.
    bool Write(std::string_view text);
    void CloseInput();
    // Closes the reading end of its standard output (a pipe): the reader is
    // gone, as a "| head -1" is once it has its line.
    void CloseOutput();
    // The next line of standard output with its line break, or nothing when
    // none is complete within the time-out or the output has ended.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    // Its exit status (-1 if a signal ended it, with the number in
    // TermSignal), or nothing if it is still running after the time-out.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
    int TermSignal() const { return termSignal_; }
#ifndef _WIN32
    // Sends the signal to the program, as kill(1) does.
    void Signal(int signal);
#endif
    // Everything written to standard error; call after the program has ended.
    std::string ErrorText();

private:
#ifdef _WIN32
    void* process_ = nullptr; // its process handle
#else
    pid_t pid_ = -1;
#endif
    int input_ = -1;
    int output_ = -1;
    int error_ = -1;
    std::string pendingOutput_;
    bool exited_ = false;
    int termSignal_ = 0;
};
