// cardbench-cli reading 1,000,000 typical port commands from a file, answers
// to /dev/null: the whole process, start to exit, on the stand-in library.
// Target: under 1 s.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kCommands = 1'000'000;

// Reads and writes at every width, absolute and relative, on both cards.
const std::array<const char*, 8> kTypical = {
    "300<00", "300>00", "1+4<1234", "1+4>0000",
    "320<12345678", "0+10>00000000", "31A<5A", "1+1C>00",
};

class CommandFile {
public:
    CommandFile()
    {
        char name[] = "/tmp/cardbench-cli-bench-XXXXXX";
        const int fd = mkstemp(name);
        close(fd);
        path_ = name;
        std::ofstream out(path_);
        for (int i = 0; i < kCommands; ++i)
            out << kTypical[i % kTypical.size()] << '\n';
    }
    ~CommandFile() { std::remove(path_.c_str()); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The exit status of cardbench-cli run with stdin from the file and stdout
// to /dev/null, or -1.
int RunCli(const std::string& input)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(CARDBENCH_CLI_PATH), nullptr};
    pid_t pid = 0;
    const int error = posix_spawn(&pid, CARDBENCH_CLI_PATH, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

void BM_CliMillionCommandsFromFile(benchmark::State& state)
{
    static const CommandFile file;
    for (auto _ : state) {
        if (RunCli(file.Path()) != 0) {
            state.SkipWithError("cardbench-cli failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_CliMillionCommandsFromFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
