/*
 * Starts cardbench-cli as a child process and takes its read rate from the summary it writes to
 * standard error, caught in a temporary file that is removed on success and failure alike. A child
 * inherits the CPU mask, so pinning has to come before the first run.
 */
#include "cli_watch_rate.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int PinToOneCpu()
{
    cpu_set_t one;
    CPU_ZERO(&one);
    const int cpu = sched_getcpu();
    CPU_SET(cpu, &one);
    if (cpu < 0 || sched_setaffinity(0, sizeof one, &one) != 0) {
        std::perror("sched_setaffinity");
        return -1;
    }
    return cpu;
}

double CliReadsPerSecond(const std::vector<std::string>& args)
{
    char errName[] = "/tmp/cardbench-watch-bench-XXXXXX";
    close(mkstemp(errName));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // No O_CREAT is needed, since mkstemp has already made the file.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errName, O_WRONLY | O_TRUNC, 0);
    std::vector<char*> argv{const_cast<char*>(CARDBENCH_CLI_PATH)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, CARDBENCH_CLI_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // waitpid runs only if the spawn succeeded; a child ended by a signal counts as failed too.
    if (error != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::remove(errName);
        return -1;
    }
    std::ifstream in(errName);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(errName);
    std::smatch match;
    // match keeps iterators into this string, so it must be a named object that outlives the
    // search.
    const std::string err = text.str();
    // From ", 5120.5 reads per second" the group takes 5120.5.
    static const std::regex rate(R"(, ([0-9.]+) reads per second)");
    return std::regex_search(err, match, rate) ? std::stod(match[1]) : -1;
}
