// lorvan-vm-bench: the driver library against the bare mechanism, side by
// side in one QEMU guest. Under TCG every port instruction traps into the
// emulator, so only ratios taken in the same guest mean anything.
//
//   lorvan-vm-bench ports CARD PORT            library port calls vs inline in/out
//   lorvan-vm-bench latency CARD UIO CONFIG    WaitForIRQ vs a bare read of /dev/uioN
//   lorvan-vm-bench cli CARD PORT CLI          cardbench-cli per command vs inline in
//   lorvan-vm-bench cli-latency CARD UIO CONFIG CLI
//                                              cardbench-cli's interrupt to report time
//   lorvan-vm-bench many CARD COUNT            COUNT waits released by one interrupt
//   lorvan-vm-bench watch CARD PORT CLI        cardbench-cli --watch at --every 0 vs inline inb
//
// latency, cli-latency and many expect CARD to be a 16550 UART (QEMU's pci-serial): enabling
// its transmitter-empty interrupt (02h to port 1) raises the interrupt at once,
// and reading port 2 then writing 00h to port 1 acknowledges it.
// Every figure is printed on a line that starts with "BENCH".

#include "blocked_threads.h"
#include "pci_regs.h"

#include <LORVAN.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <numeric>
#include <poll.h>
#include <pthread.h>
#include <regex>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/io.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kUartInterruptEnable = 1;
constexpr std::uint32_t kUartInterruptId = 2;
constexpr std::uint8_t kTransmitterEmpty = 0x02;

double NanosSince(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double, std::nano>(end - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The value below which `fraction` of the values lie (nearest rank).
double Percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[rank];
}

double Mean(const std::vector<double>& values)
{
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

[[noreturn]] void Die(const char* what)
{
    std::fprintf(stdout, "BENCH error: %s\n", what);
    std::fflush(stdout);
    std::_Exit(1);
}

std::uint32_t CardBase(std::int32_t card)
{
    std::uint32_t base = 0;
    if (QueryCardBase(card, &base) != 0)
        Die("QueryCardBase failed");
    return base;
}

void GrantPorts(std::uint32_t base, std::uint32_t count)
{
    // Started by lorvan-run, the process holds its cards' ports since
    // execve() and may not ask for more.
    if (ioperm(base, count, 1) != 0 && !std::getenv("LORVAN_PORT_GRANTS"))
        Die("ioperm failed (needs CAP_SYS_RAWIO)");
}

// The best of many short runs, alternating the two sides so that a burst of
// load on the shared host hits both alike: the best run is the one that no
// burst touched.
// floor, when not 0, is the called bare instruction's time, which the
// library's figure is also given against.
template <typename Library, typename Bare>
double CompareLoops(const char* name, int iterations, Library library, Bare bare, double floor)
{
    double bestLibrary = 1e300;
    double bestBare = 1e300;
    for (int run = 0; run < 25; ++run) {
        auto start = Clock::now();
        for (int i = 0; i < iterations; ++i)
            library();
        bestLibrary = std::min(bestLibrary, NanosSince(start, Clock::now()) / iterations);
        start = Clock::now();
        for (int i = 0; i < iterations; ++i)
            bare();
        bestBare = std::min(bestBare, NanosSince(start, Clock::now()) / iterations);
    }
    if (floor == 0)
        std::printf("BENCH ports %-28s library %8.1f ns  inline %8.1f ns  ratio %.3f (the floor for any library)\n",
                    name, bestLibrary, bestBare, bestLibrary / bestBare);
    else
        std::printf("BENCH ports %-28s library %8.1f ns  inline %8.1f ns  ratio %.3f, %.3f against the floor "
                    "(report only)\n",
                    name, bestLibrary, bestBare, bestLibrary / bestBare, bestLibrary / floor);
    return bestLibrary;
}

// The floor for any library: a call to a function that holds nothing but
// the instruction. Under TCG a call and its return alone are a large share
// of an emulated port access.
[[gnu::noinline]] std::uint32_t CalledInl(std::uint16_t port) { return inl(port); }

int Ports(std::int32_t card, std::uint32_t port)
{
    const std::uint32_t base = CardBase(card);
    GrantPorts(base + port, 4);
    const auto absolute = static_cast<std::uint16_t>(base + port);
    constexpr int kIterations = 10000;
    volatile std::uint32_t sink = 0;

    const double floor = CompareLoops("called bare inl vs inl", kIterations,
                                      [&] { sink = CalledInl(absolute); }, [&] { sink = inl(absolute); }, 0);
    CompareLoops("RelInPortL vs inl", kIterations,
                 [&] { sink = RelInPortL(card, port); }, [&] { sink = inl(absolute); }, floor);
    CompareLoops("InPortL vs inl", kIterations,
                 [&] { sink = InPortL(absolute); }, [&] { sink = inl(absolute); }, floor);
    CompareLoops("RelInPortB vs inb", kIterations,
                 [&] { sink = RelInPortB(card, port); }, [&] { sink = inb(absolute); }, floor);
    CompareLoops("RelOutPortL vs outl", kIterations,
                 [&] { RelOutPortL(card, port, 0x12345678); }, [&] { outl(0x12345678, absolute); }, floor);
    CompareLoops("OutPortB vs outb", kIterations,
                 [&] { OutPortB(absolute, 0x5A); }, [&] { outb(0x5A, absolute); }, floor);
    // What the library's own code costs here: a relative port beyond the
    // card is refused before any bus access.
    double refused = 1e300;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        for (int i = 0; i < kIterations; ++i)
            sink = RelInPortL(card, 0x10000);
        refused = std::min(refused, NanosSince(start, Clock::now()) / kIterations);
    }
    std::printf("BENCH ports library code alone (RelInPortL on a refused port) %.1f ns\n", refused);
    (void)sink;
    return 0;
}

// One waiting thread that says when it is about to block, takes the time at
// each release and hands it over.
class ReleaseClock {
public:
    void Ready()
    {
        std::lock_guard guard(lock_);
        tid_ = gettid();
        ready_ = true;
        changed_.notify_all();
    }
    // Returns once the waiter is blocked in the system call.
    void AwaitBlocked(long systemCall)
    {
        pid_t tid = 0;
        {
            std::unique_lock guard(lock_);
            if (!changed_.wait_for(guard, std::chrono::seconds(10), [&] { return ready_; }))
                Die("the waiting thread did not come back within 10 s");
            ready_ = false;
            tid = tid_;
        }
        if (!vmtest::AwaitBlocked({tid}, std::chrono::seconds(10), {systemCall}))
            Die("the waiting thread did not block within 10 s");
    }
    void Released(Clock::time_point when)
    {
        std::lock_guard guard(lock_);
        when_ = when;
        released_ = true;
        changed_.notify_all();
    }
    Clock::time_point AwaitRelease()
    {
        std::unique_lock guard(lock_);
        if (!changed_.wait_for(guard, std::chrono::seconds(10), [&] { return released_; }))
            Die("no interrupt within 10 s");
        released_ = false;
        return when_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    Clock::time_point when_;
    pid_t tid_ = 0;
    bool ready_ = false;
    bool released_ = false;
};

// Triggers `count` interrupts, each once the waiter is blocked again (one
// that came earlier would be lost), and returns the time from each trigger
// to the waiter's release.
std::vector<double> TimeReleases(int count, std::uint16_t uartBase, ReleaseClock& releases, long blockingCall)
{
    std::vector<double> latencies;
    for (int i = 0; i < count; ++i) {
        releases.AwaitBlocked(blockingCall);
        const auto trigger = Clock::now();
        outb(kTransmitterEmpty, uartBase + kUartInterruptEnable);
        latencies.push_back(NanosSince(trigger, releases.AwaitRelease()));
    }
    return latencies;
}

void ReenableInterruptLine(int configFd)
{
    std::uint8_t command = 0;
    if (pread(configFd, &command, 1, lorvan::pci::kCommandHigh) != 1)
        Die("cannot read the PCI command register");
    command &= static_cast<std::uint8_t>(~lorvan::pci::kCommandHighIntxDisable);
    if (pwrite(configFd, &command, 1, lorvan::pci::kCommandHigh) != 1)
        Die("cannot write the PCI command register");
}

// One interrupt the bare way: a blocking read of /dev/uioN, the time of the
// release, then the UART acknowledged.
Clock::time_point ReadAndAcknowledge(int uio, std::uint16_t uart)
{
    std::uint32_t interrupts = 0;
    if (read(uio, &interrupts, sizeof interrupts) != sizeof interrupts)
        Die("read of the UIO node failed");
    const auto when = Clock::now();
    (void)inb(uart + kUartInterruptId);
    outb(0, uart + kUartInterruptEnable);
    return when;
}

// The bare mechanism: a thread reading /dev/uioN, acknowledging the UART and
// re-enabling the line itself. Run before the library opens the same node.
std::vector<double> BareLatencies(int count, std::uint16_t uart, const char* uioPath, const char* configPath)
{
    ReleaseClock releases;
    const int uio = open(uioPath, O_RDONLY | O_CLOEXEC);
    const int config = open(configPath, O_RDWR | O_CLOEXEC);
    if (uio < 0 || config < 0)
        Die("cannot open the UIO node or the config file");
    ReenableInterruptLine(config);
    std::thread waiter([&] {
        for (int i = 0; i < count; ++i) {
            releases.Ready();
            const auto when = ReadAndAcknowledge(uio, uart);
            ReenableInterruptLine(config);
            releases.Released(when);
        }
    });
    std::vector<double> latencies = TimeReleases(count, uart, releases, SYS_read);
    waiter.join();
    close(uio);
    close(config);
    return latencies;
}

// Whose turn it is in Latency(): the bare reader's or the library's.
class Turns {
public:
    void Give(int side)
    {
        std::lock_guard guard(lock_);
        side_ = side;
        changed_.notify_all();
    }
    void Await(int side)
    {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return side_ == side; });
        side_ = -1;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int side_ = -1;
};

// The bare mechanism and WaitForIRQ take turns, one interrupt each, so that
// a burst of load on the shared host hits both alike. Each side's open of the
// node also counts the other side's interrupts: the bare reader reads those
// away first (the library does so itself when it takes the card), and opens
// the line, which the library leaves masked after its interrupt.
int Latency(std::int32_t card, const char* uioPath, const char* configPath)
{
    constexpr int kInterrupts = 400; // each side
    enum { kBare, kLibrary };
    const std::uint32_t base = CardBase(card);
    GrantPorts(base, 8);
    const auto uart = static_cast<std::uint16_t>(base);
    const int uio = open(uioPath, O_RDONLY | O_CLOEXEC);
    const int config = open(configPath, O_RDWR | O_CLOEXEC);
    if (uio < 0 || config < 0)
        Die("cannot open the UIO node or the config file");

    Turns turns;
    ReleaseClock releases[2];
    std::thread bare([&] {
        for (int i = 0; i < kInterrupts; ++i) {
            turns.Await(kBare);
            for (pollfd seen{uio, POLLIN, 0}; poll(&seen, 1, 0) == 1; seen.revents = 0) {
                std::uint32_t count = 0;
                if (read(uio, &count, sizeof count) != sizeof count)
                    Die("read of the UIO node failed");
            }
            ReenableInterruptLine(config);
            releases[kBare].Ready();
            releases[kBare].Released(ReadAndAcknowledge(uio, uart));
        }
    });
    std::atomic<bool> failed{false};
    std::thread library([&] {
        for (int i = 0; i < kInterrupts; ++i) {
            turns.Await(kLibrary);
            releases[kLibrary].Ready();
            const std::uint32_t status = WaitForIRQ(card); // a single wait reads the node itself
            const auto when = Clock::now();
            failed = failed || status != 0;
            releases[kLibrary].Released(when);
        }
    });

    std::vector<double> latencies[2];
    for (int i = 0; i < 2 * kInterrupts; ++i) {
        const int side = i % 2 == 0 ? kBare : kLibrary;
        turns.Give(side);
        latencies[side].push_back(TimeReleases(1, uart, releases[side], SYS_read).front());
    }
    bare.join();
    library.join();
    close(uio);
    close(config);
    if (failed)
        Die("a WaitForIRQ returned a nonzero status");

    const std::vector<double>& lib = latencies[kLibrary];
    const std::vector<double>& raw = latencies[kBare];
    std::printf("BENCH latency over %d interrupts each, taking turns: WaitForIRQ median %.0f ns mean %.0f ns;"
                " bare /dev/uioN read median %.0f ns mean %.0f ns\n",
                kInterrupts, Median(lib), Mean(lib), Median(raw), Mean(raw));
    std::printf("BENCH latency ratio (median) %.3f  ratio (mean) %.3f (goal <= 1.5)\n",
                Median(lib) / Median(raw), Mean(lib) / Mean(raw));
    return 0;
}

// Wall time of one cardbench-cli run reading `lines` commands from a file.
double TimeCli(const char* cli, const std::string& command, int lines)
{
    char path[] = "/tmp/lorvan-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        Die("mkstemp failed");
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += command + '\n';
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        Die("cannot write the command file");
    lseek(fd, 0, SEEK_SET);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(cli), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, cli, &actions, nullptr, argv, environ) != 0)
        Die("cannot start cardbench-cli");
    int status = 0;
    waitpid(pid, &status, 0);
    const double nanos = NanosSince(start, Clock::now());
    posix_spawn_file_actions_destroy(&actions);
    close(fd);
    unlink(path);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Die("cardbench-cli failed");
    return nanos;
}

int Cli(std::int32_t card, std::uint32_t port, const char* cli)
{
    constexpr int kCommands = 5000;
    const std::uint32_t base = CardBase(card);
    GrantPorts(base + port, 4);
    const auto absolute = static_cast<std::uint16_t>(base + port);
    char commandText[40];
    std::snprintf(commandText, sizeof commandText, "%X+%X>00000000", static_cast<unsigned>(card), port);
    const std::string command = commandText;

    double startup = 1e300;
    double full = 1e300;
    for (int run = 0; run < 3; ++run) {
        startup = std::min(startup, TimeCli(cli, command, 0));
        full = std::min(full, TimeCli(cli, command, kCommands));
    }
    volatile std::uint32_t sink = 0;
    const auto start = Clock::now();
    for (int i = 0; i < kCommands; ++i)
        sink = inl(absolute);
    const double bare = NanosSince(start, Clock::now()) / kCommands;
    (void)sink;
    const double perCommand = (full - startup) / kCommands;
    std::printf("BENCH cli per command (%s, %d commands from stdin) %.0f ns;"
                " inline inl %.0f ns; ratio %.1f (report only; start-up %.1f ms)\n",
                command.c_str(), kCommands, perCommand, bare, perCommand / bare, startup / 1e6);
    return 0;
}

// One cardbench-cli with a wait pending on a card, with pipes on its standard
// input and output: the way an operator's script drives it.
class CliWaitProcess {
public:
    CliWaitProcess(const char* cli, std::int32_t card)
    {
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            Die("pipe2 failed");
        char cardText[16];
        std::snprintf(cardText, sizeof cardText, "%X", static_cast<unsigned>(card));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        char timeoutOption[] = "--timeout";
        char timeoutSeconds[] = "10";
        char waitOption[] = "--wait";
        char standardInput[] = "-";
        char* argv[] = {const_cast<char*>(cli), timeoutOption, timeoutSeconds, waitOption, cardText,
                        standardInput, nullptr};
        if (posix_spawn(&pid_, cli, &actions, nullptr, argv, environ) != 0)
            Die("cannot start cardbench-cli");
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    CliWaitProcess(const CliWaitProcess&) = delete;
    CliWaitProcess& operator=(const CliWaitProcess&) = delete;
    ~CliWaitProcess()
    {
        if (input_ >= 0)
            close(input_);
        close(output_);
    }

    // Returns once the wait is in the driver: the program reads its commands
    // only after that, so a thread blocked reading standard input shows it.
    void AwaitWaitPending()
    {
        std::string seen;
        if (!vmtest::AwaitReadingInput(pid_, std::chrono::seconds(10), &seen)) {
            std::printf("BENCH cli-latency: threads seen (tid:syscall:first argument): %s\n", seen.c_str());
            Die("cardbench-cli did not come to read its input with its wait pending within 10 s");
        }
    }

    // The time just before the line goes into the program's input.
    Clock::time_point Send(const std::string& line)
    {
        const auto when = Clock::now();
        if (write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            Die("cannot write to cardbench-cli's standard input");
        return when;
    }

    // The time the given line was read from the program's output; any other
    // report of the wait is a failure.
    Clock::time_point AwaitLine(const std::string& expected)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        for (;;) {
            for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
                const std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                if (line == expected)
                    return lineReadAt_;
                if (line.rfind("WaitForIRQ", 0) == 0) {
                    std::printf("BENCH cli-latency: cardbench-cli printed \"%s\"\n", line.c_str());
                    Die("the wait did not return 0");
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd readable{output_, POLLIN, 0};
            if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0)
                Die("no report from cardbench-cli within 10 s");
            char buffer[256];
            const ssize_t n = read(output_, buffer, sizeof buffer);
            lineReadAt_ = Clock::now();
            if (n <= 0)
                Die("cardbench-cli's output ended before its report");
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // Ends the input, so the program exits once its wait has reported.
    void Finish()
    {
        close(input_);
        input_ = -1;
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_ || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            Die("cardbench-cli did not exit with status 0");
    }

private:
    pid_t pid_ = 0;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
    Clock::time_point lineReadAt_;
};

// cardbench-cli's end-to-end time, one process per round (a process serves
// only the waits on its command line): its wait pending, the command that
// raises the UART's interrupt written to its input, until its report line is
// read from its output. Includes the pipes both ways and the command's own
// parse and execution. The bare /dev/uioN read runs first, for the ratio.
int CliLatency(std::int32_t card, const char* uioPath, const char* configPath, const char* cli)
{
    constexpr int kRounds = 150;
    const std::uint32_t base = CardBase(card);
    GrantPorts(base, 8);
    const std::vector<double> bare =
        BareLatencies(kRounds, static_cast<std::uint16_t>(base), uioPath, configPath);

    std::signal(SIGPIPE, SIG_IGN); // a program that died shows as a failed write
    char triggerText[32];
    std::snprintf(triggerText, sizeof triggerText, "%X+%X<%02X\n", static_cast<unsigned>(card),
                  kUartInterruptEnable, kTransmitterEmpty);
    const std::string trigger = triggerText;
    std::vector<double> endToEnd;
    std::vector<double> toPending;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = Clock::now();
        CliWaitProcess process(cli, card);
        process.AwaitWaitPending();
        toPending.push_back(NanosSince(start, Clock::now()));
        const auto sent = process.Send(trigger);
        endToEnd.push_back(NanosSince(sent, process.AwaitLine("WaitForIRQ got 0")));
        process.Finish();
    }

    std::printf("BENCH cli-latency over %d rounds, command \"%.*s\" written to \"WaitForIRQ got 0\" read:"
                " median %.0f us (p10 %.0f, p90 %.0f); bare /dev/uioN read median %.0f us (p10 %.0f, p90 %.0f)\n",
                kRounds, static_cast<int>(trigger.size() - 1), trigger.c_str(), Median(endToEnd) / 1e3,
                Percentile(endToEnd, 0.1) / 1e3, Percentile(endToEnd, 0.9) / 1e3, Median(bare) / 1e3,
                Percentile(bare, 0.1) / 1e3, Percentile(bare, 0.9) / 1e3);
    std::printf("BENCH cli-latency ratio (median) %.1f (report only; includes the pipes and the command's"
                " parse and execution; start to wait pending median %.1f ms)\n",
                Median(endToEnd) / Median(bare), Median(toPending) / 1e6);
    return 0;
}

struct ManyWaits {
    std::int32_t card = 0;
    std::mutex lock;
    std::vector<pid_t> tids;
    std::atomic<int> started{0};
    std::atomic<int> released{0};
    std::atomic<int> failed{0};
    std::vector<Clock::time_point> releases;
};

void* WaitOnce(void* arg)
{
    auto* shared = static_cast<std::pair<ManyWaits*, std::size_t>*>(arg);
    ManyWaits& many = *shared->first;
    {
        std::lock_guard guard(many.lock);
        many.tids.push_back(gettid());
    }
    many.started.fetch_add(1);
    if (WaitForIRQ(many.card) != 0)
        many.failed.fetch_add(1);
    many.releases[shared->second] = Clock::now();
    many.released.fetch_add(1);
    return nullptr;
}

int Many(std::int32_t card, int count)
{
    const std::uint32_t base = CardBase(card);
    GrantPorts(base, 8);
    ManyWaits many;
    many.card = card;
    many.releases.resize(static_cast<std::size_t>(count));
    std::vector<std::pair<ManyWaits*, std::size_t>> args;
    for (int i = 0; i < count; ++i)
        args.emplace_back(&many, static_cast<std::size_t>(i));

    // Small stacks: a thousand default 8 MiB stacks do not fit a small guest.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    std::vector<pthread_t> threads(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        if (pthread_create(&threads[static_cast<std::size_t>(i)], &attr, WaitOnce, &args[static_cast<std::size_t>(i)]) != 0)
            Die("pthread_create failed");
    pthread_attr_destroy(&attr);
    while (many.started.load() < count)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
        std::lock_guard guard(many.lock);
        if (!vmtest::AwaitBlocked(many.tids, std::chrono::seconds(30)))
            Die("the waits did not all block within 30 s");
    }

    const auto trigger = Clock::now();
    outb(kTransmitterEmpty, static_cast<std::uint16_t>(base + kUartInterruptEnable));
    const auto deadline = trigger + std::chrono::seconds(20);
    while (many.released.load() < count && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (many.released.load() < count) {
        std::printf("BENCH many: only %d of %d waits released by one interrupt\n", many.released.load(), count);
        std::fflush(stdout);
        std::_Exit(1);
    }
    for (pthread_t thread : threads)
        pthread_join(thread, nullptr);
    const auto [first, last] = std::minmax_element(many.releases.begin(), many.releases.end());
    std::printf("BENCH many: %d waits released by one interrupt, %d nonzero; interrupt to first release"
                " %.2f ms, to last release %.2f ms\n",
                count, many.failed.load(), NanosSince(trigger, *first) / 1e6, NanosSince(trigger, *last) / 1e6);
    return many.failed.load() == 0 ? 0 : 1;
}

// cardbench-cli --watch at its fastest (--every 0) on a real port, against
// a bare loop of the same inb on the same port for the same time. Under TCG
// an inb of the rtl8139 costs some 70 ns, no more than the library's own
// code around it, so a loop of the library's call is measured too.

// Reads per second of a loop of one read. The clock is read once every 1024
// reads, less often than anything the watch could do with fewer looks.
template <typename Read>
double LoopRate(Read read, std::chrono::seconds length)
{
    long reads = 0;
    const auto start = Clock::now();
    const auto end = start + length;
    Clock::time_point now = start;
    while (now < end) {
        for (int i = 0; i < 1024; ++i)
            read();
        reads += 1024;
        now = Clock::now();
    }
    return static_cast<double>(reads) / (NanosSince(start, now) / 1e9);
}

// Runs `cli --watch WATCHED --every 0 --timeout SECONDS` and returns the reads
// per second of its summary line on standard error.
double CliWatchRate(const char* cli, const std::string& watched, const char* seconds)
{
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0)
        Die("pipe2 failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    char watchOption[] = "--watch";
    char everyOption[] = "--every";
    char zero[] = "0";
    char timeoutOption[] = "--timeout";
    char* argv[] = {const_cast<char*>(cli), watchOption, const_cast<char*>(watched.c_str()), everyOption, zero,
                    timeoutOption, const_cast<char*>(seconds), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, cli, &actions, nullptr, argv, environ) != 0)
        Die("cannot start cardbench-cli");
    posix_spawn_file_actions_destroy(&actions);
    close(err[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("BENCH watch: cardbench-cli said: %s\n", text.c_str());
        Die("cardbench-cli --watch did not exit with status 0");
    }
    static const std::regex rate(R"(, ([0-9.]+) reads per second)");
    std::smatch match;
    if (!std::regex_search(text, match, rate)) {
        std::printf("BENCH watch: cardbench-cli said: %s\n", text.c_str());
        Die("no reads per second in cardbench-cli's summary");
    }
    return std::stod(match[1]);
}

// The best of alternating one-second runs of each, on the one CPU this
// process starts on (cardbench-cli inherits it): a burst of load on the
// shared host then spoils neither side alone.
int Watch(std::int32_t card, std::uint32_t port, const char* cli)
{
    constexpr int kRounds = 5;
    const int cpu = sched_getcpu();
    if (cpu < 0)
        Die("sched_getcpu failed");
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0)
        Die("cannot pin to one CPU");
    const std::uint32_t base = CardBase(card);
    GrantPorts(base + port, 1);
    const auto absolute = static_cast<std::uint16_t>(base + port);
    char watchedText[40];
    std::snprintf(watchedText, sizeof watchedText, "%X+%X>00", static_cast<unsigned>(card), port);
    const std::string watched = watchedText;

    // The library's call alone as well, as on the stand-in: it tells the
    // library's share of the gap from the watch's.
    volatile std::uint8_t sink = 0;
    double bare = 0;
    double library = 0;
    double watch = 0;
    for (int round = 0; round < kRounds; ++round) {
        bare = std::max(bare, LoopRate([&] { sink = inb(absolute); }, std::chrono::seconds(1)));
        library = std::max(library, LoopRate([&] { sink = RelInPortB(card, port); }, std::chrono::seconds(1)));
        watch = std::max(watch, CliWatchRate(cli, watched, "1"));
    }
    (void)sink;
    std::printf("BENCH watch cardbench-cli --watch %s --every 0: %.0f reads/s; inline inb loop %.0f reads/s;"
                " ratio %.3f (goal >= 0.95; best of %d alternating 1 s runs, CPU %d)\n",
                watched.c_str(), watch, bare, watch / bare, kRounds, cpu);
    std::printf("BENCH watch RelInPortB loop %.0f reads/s: watch against it %.3f, it against inline inb %.3f"
                " (report only)\n",
                library, watch / library, library / bare);
    return 0;
}

std::int32_t Number(const char* text, int radix)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, radix);
    if (*text == '\0' || *end != '\0')
        Die("bad number argument");
    return static_cast<std::int32_t>(value);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    int status = 2;
    if (mode == "ports" && argc == 4)
        status = Ports(Number(argv[2], 16), static_cast<std::uint32_t>(Number(argv[3], 16)));
    else if (mode == "latency" && argc == 5)
        status = Latency(Number(argv[2], 16), argv[3], argv[4]);
    else if (mode == "cli" && argc == 5)
        status = Cli(Number(argv[2], 16), static_cast<std::uint32_t>(Number(argv[3], 16)), argv[4]);
    else if (mode == "cli-latency" && argc == 6)
        status = CliLatency(Number(argv[2], 16), argv[3], argv[4], argv[5]);
    else if (mode == "many" && argc == 4)
        status = Many(Number(argv[2], 16), Number(argv[3], 10));
    else if (mode == "watch" && argc == 5)
        status = Watch(Number(argv[2], 16), static_cast<std::uint32_t>(Number(argv[3], 16)), argv[4]);
    else
        std::fprintf(stderr, "usage: lorvan-vm-bench ports|latency|cli|cli-latency|many|watch ... (see the source)\n");
    std::fflush(stdout);
    return status;
}
