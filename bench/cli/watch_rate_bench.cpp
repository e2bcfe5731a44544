// cardbench-cli --watch at its fastest (--every 0) on the stand-in library:
// the reads per second it reports, against a floor measured in the same run,
// a plain loop of the same RelInPortB calls with no watch logic. Goal: the
// watch makes at least 0.8 times the floor's reads per second.
//
// Each is measured kRounds times, alternating, and the best of each taken,
// so a busy moment of the machine spoils neither alone. Both run on the one
// CPU the benchmark starts on: the CPUs of a virtual machine can differ in
// speed by half, and the floor and the watch must see the same one.

#include <LORVAN.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kRounds = 5;
constexpr const char* kSeconds = "1";

// Reads per second of a bare loop of the call the watch makes.
double FloorRate()
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::seconds(1);
    long reads = 0;
    volatile std::uint16_t sink = 0;
    // The clock is read once every 1024 calls: nearly nothing of the floor.
    while (Clock::now() < end) {
        for (int i = 0; i < 1024; ++i)
            sink = RelInPortB(0, 0x1F);
        reads += 1024;
    }
    (void)sink;
    return static_cast<double>(reads);
}

// The reads per second cardbench-cli's summary line gives, or -1.
double WatchRate()
{
    char errName[] = "/tmp/cardbench-watch-bench-XXXXXX";
    close(mkstemp(errName));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errName, O_WRONLY | O_TRUNC, 0);
    const char* args[] = {CARDBENCH_CLI_PATH, "--watch", "0+1F>00", "--every", "0", "--timeout", kSeconds, nullptr};
    pid_t pid = 0;
    const int error = posix_spawn(&pid, CARDBENCH_CLI_PATH, &actions, nullptr, const_cast<char**>(args), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (error != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::remove(errName);
        return -1;
    }
    std::ifstream in(errName);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(errName);
    std::smatch match;
    const std::string err = text.str();
    static const std::regex rate(R"(, ([0-9.]+) reads per second)");
    return std::regex_search(err, match, rate) ? std::stod(match[1]) : -1;
}

} // namespace

int main()
{
    cpu_set_t one;
    CPU_ZERO(&one);
    const int cpu = sched_getcpu();
    CPU_SET(cpu, &one);
    // The child inherits the mask.
    if (cpu < 0 || sched_setaffinity(0, sizeof one, &one) != 0) {
        std::perror("watch_rate_bench: sched_setaffinity");
        return 1;
    }
    double floor = 0;
    double watch = 0;
    for (int round = 0; round < kRounds; ++round) {
        floor = std::max(floor, FloorRate());
        const double rate = WatchRate();
        if (rate < 0) {
            std::fprintf(stderr, "watch_rate_bench: cardbench-cli failed\n");
            return 1;
        }
        watch = std::max(watch, rate);
    }
    std::printf("on CPU %d\n", cpu);
    std::printf("floor (RelInPortB loop): %.0f reads/s\n", floor);
    std::printf("cardbench-cli --watch --every 0: %.0f reads/s\n", watch);
    std::printf("ratio: %.2f (goal >= 0.80)\n", watch / floor);
    return 0;
}
