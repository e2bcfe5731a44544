/*
 * Runs a child program on POSIX with pipes for its standard streams, so a test can hold a
 * conversation with it. The constructor makes the pipes, spawns the child and keeps just the
 * test's ends; Write and ReadLine then carry the exchange, with text read beyond a line held in
 * pendingOutput_ for the next call. WaitForExit reaps the child and sets exited_, which tells
 * Signal and the destructor that the process id is no longer theirs to use. ErrorText reads until
 * the child's end of the pipe closes, so it belongs after the exit.
 */
#include "piped_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe MakePipe()
{
    int fds[2];
    // Close-on-exec keeps the test's own ends out of the child. If the child held a copy of
    // in.write, it would never see the end of its input after CloseInput.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    return {fds[0], fds[1]};
}

void CloseFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    // The -1 makes a second close harmless, so the destructor may follow CloseInput or
    // CloseOutput.
    fd = -1;
}

} // namespace

PipedProcess::PipedProcess(const std::string& program, const std::vector<std::string>& args,
                           Output output, const std::string& outputFile)
{
    // The test writes into a pipe the program may have closed: that must be
    // a failed write here, not the end of the test process.
    std::signal(SIGPIPE, SIG_IGN);

    Pipe in = MakePipe();
    Pipe out = MakePipe();
    Pipe err = MakePipe();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
    // The file must already exist, since there is no O_CREAT; its old content is cut off.
    if (output == Output::File)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_TRUNC, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);

    // The program must meet a closed pipe with SIGPIPE at its default, as it
    // would under a shell, not with the test's ignored one.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    if (output == Output::ClosedPipe)
        CloseFd(out.read); // before the start: no reader ever exists

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int spawnError = posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);

    // The child has its own copies by now. While the test held out.write or err.write, reading
    // those pipes would never reach their end.
    CloseFd(in.read);
    CloseFd(out.write);
    CloseFd(err.write);
    input_ = in.write;
    output_ = out.read;
    error_ = err.read;
    if (spawnError != 0) {
        CloseFd(input_);
        CloseFd(output_);
        CloseFd(error_);
        throw std::runtime_error("cannot start " + program);
    }
}

PipedProcess::~PipedProcess()
{
    CloseFd(input_);
    CloseFd(output_);
    // After a reap the system may give the number to another process, so the kill depends on
    // exited_.
    if (!exited_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    CloseFd(error_);
}

bool PipedProcess::Write(std::string_view text)
{
    // A pipe may take only part of the text, so the loop goes on with the rest.
    while (!text.empty()) {
        const ssize_t count = write(input_, text.data(), text.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

void PipedProcess::CloseInput()
{
    CloseFd(input_);
}

void PipedProcess::CloseOutput()
{
    CloseFd(output_);
}

std::optional<std::string> PipedProcess::ReadLine(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Buffered lines come first, even with a zero time-out: after reading "ab\ncd" this
        // returns "ab\n" and keeps "cd".
        if (const auto end = pendingOutput_.find('\n'); end != std::string::npos) {
            std::string line = pendingOutput_.substr(0, end + 1);
            pendingOutput_.erase(0, end + 1);
            return line;
        }
        // Each round waits only for what is left: of 100 ms, a fragment arriving after 60 leaves
        // 40.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (output_ < 0 || left.count() <= 0)
            return std::nullopt;
        pollfd ready{output_, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return std::nullopt;
        char buffer[4096];
        const ssize_t count = read(output_, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return std::nullopt;
        pendingOutput_.append(buffer, static_cast<std::size_t>(count));
    }
}

std::optional<int> PipedProcess::WaitForExit(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // The status can be collected once; a further call would find no child and throw.
            exited_ = true;
            if (WIFSIGNALED(status))
                termSignal_ = WTERMSIG(status);
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (done < 0 && errno != EINTR)
            throw std::runtime_error("waitpid failed");
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void PipedProcess::Signal(int signal)
{
    if (!exited_ && pid_ > 0)
        kill(pid_, signal);
}

std::string PipedProcess::ErrorText()
{
    std::string text;
    char buffer[4096];
    for (;;) {
        // Blocks until data comes or the last writing end is closed.
        const ssize_t count = read(error_, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(count));
    }
}
