/*
 * Runs a program to its end and returns what it wrote. The input goes into a temporary file before
 * the start; output and error go to files that are read back only after waitpid has reported the
 * end, so their content is complete. TempFile removes each temporary file when RunProcess is left,
 * by return or by exception.
 */
#include "run_process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

const char* const kUnwritableOutput = "/dev/full";
const int kUnwritableOutputError = ENOSPC;

namespace {

class TempFile {
public:
    explicit TempFile(const std::string& content = {})
    {
        char name[] = "/tmp/cardbench-cli-test-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0)
            throw std::runtime_error("mkstemp failed");
        // mkstemp has created the file and filled in the X's; only the name is needed, as each
        // user opens the file by path.
        close(fd);
        path_ = name;
        std::ofstream(path_, std::ios::binary) << content;
    }
    ~TempFile() { std::remove(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& Path() const { return path_; }
    std::string Content() const
    {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string path_;
};

} // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input, const std::string& stdoutPath)
{
    TempFile in(input), out, err;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.Path().c_str(), O_RDONLY, 0);
    // O_CREAT is absent below, so a path given by the caller must exist already, as /dev/full
    // does.
    const std::string& outPath = stdoutPath.empty() ? out.Path() : stdoutPath;
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.Path().c_str(), O_WRONLY | O_TRUNC, 0);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawnError = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawnError != 0)
        throw std::runtime_error("cannot start " + program);

    int status = 0;
    // A signal handled here may interrupt the wait; the loop resumes it, since status is filled in
    // only on success.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ProcessResult result;
    // Exit 3 gives 3; an end by a signal gives -1.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (stdoutPath.empty())
        result.out = out.Content();
    result.err = err.Content();
    return result;
}
