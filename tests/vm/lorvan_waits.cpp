// lorvan-waits: interrupt waits from a script, for the test guest.
//
//   lorvan-waits [--rounds N] [--settle MS] [--timeout S] [--linger MS]
//                [--before SHELL-COMMAND] [--between-rounds SHELL-COMMAND] [--commands-from-round N]
//                [--ask-helper PCI-ADDRESS] [--repeat-at-once N]
//                [--cancelled CARD]... [--wait CARD]... [--wait-data CARD]... [COMMAND]...
//
// Each round starts every named wait on a thread of its own, waits until they
// are all blocked inside the driver (and at least --settle ms), runs the port commands in order (one of them is
// expected to make the card interrupt) and then waits until every wait has
// reported. Reports are printed as the window writes them, in the order the
// waits end: "WaitForIRQ got 0", or "WaitForIRQData got 0", "Lo the data:",
// " 01 A0 FF". A second round in the same process shows that the interrupt
// line was re-enabled after the first; --between-rounds runs a shell command
// between two rounds (to remove and bring back a card under a running
// program); --commands-from-round 2 leaves the first round's waits to end
// some other way (the card taken away). --linger keeps the program that long after its last report, as
// a window stays open with the card's node open.
//
// --cancelled waits come first, before the rounds, each on a thread that is
// cancelled (pthread_cancel) once it is blocked in the driver. The library
// holds a cancellation off until the wait returns, so after a pause each
// must still be blocked there: "cancelled waits still blocked in the driver:
// 2 of 2". The commands then raise the interrupt, and each reports
// "cancelled wait: WaitForIRQ got 0; the thread ended cancelled" once its
// thread has ended at its first cancellation point after the library.
//
// --before runs a shell command before anything else (a program started by
// the program, before its first wait). --ask-helper sends lorvan-run's
// helper a request of its own at the start of each round, on whatever
// SOCK_SEQPACKET socket the process holds, as a member's program could, and
// prints "round N: the helper answered A". --repeat-at-once N makes each
// wait N times in a row on the main thread instead of the rounds (waits that
// return at once), then prints how often each status came and the open
// descriptors after the first and after the last:
// "200 waits on card 0 returned 16" and "open descriptors: 9 after the
// first wait, 9 after the last".
//
// Exit status: 0 when every wait returned 0 (and every cancelled wait also
// stayed blocked until its interrupt and ended cancelled), 1 otherwise, 2 on
// a usage error or a number that is not hex, 3 when the time limit ran out
// with waits still pending.

#include "blocked_threads.h"

#include <conversion_error.h>
#include <hex.h>
#include <port_command.h>

#include <LORVAN.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

struct Wait {
    std::int32_t card;
    bool withData;
};

struct Options {
    int rounds = 1;
    int settleMs = 100;
    int timeoutS = 10;
    int lingerMs = 0;
    int commandsFromRound = 1;
    std::string before;
    std::string betweenRounds;
    std::string askHelper;
    int repeatAtOnce = 0;
    std::vector<std::int32_t> cancelled;
    std::vector<Wait> waits;
    std::vector<std::string_view> commands;
};

// What the waits of one run share: reports go out one whole report at a
// time, and the main thread counts them.
struct Reports {
    std::mutex lock;
    std::condition_variable ended;
    int pending = 0;
    bool anyFailed = false;
    std::vector<pid_t> threads; // of the round's waits, once they run
};

[[noreturn]] void Usage(const std::string& why)
{
    std::cerr << "lorvan-waits: " << why << "\n"
              << "usage: lorvan-waits [--rounds N] [--settle MS] [--timeout S] [--linger MS]"
                 " [--before SHELL-COMMAND] [--between-rounds SHELL-COMMAND] [--commands-from-round N]"
                 " [--ask-helper PCI-ADDRESS] [--repeat-at-once N]"
                 " [--cancelled CARD]... [--wait CARD]... [--wait-data CARD]..."
                 " [COMMAND]...\n";
    std::exit(2);
}

int PositiveNumber(const char* text)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value < 0 || value > 1000000)
        Usage(std::string("not a number: ") + text);
    return static_cast<int>(value);
}

Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        const bool hasValue = i + 1 < argc;
        if (arg == "--rounds" && hasValue)
            options.rounds = PositiveNumber(argv[++i]);
        else if (arg == "--settle" && hasValue)
            options.settleMs = PositiveNumber(argv[++i]);
        else if (arg == "--timeout" && hasValue)
            options.timeoutS = PositiveNumber(argv[++i]);
        else if (arg == "--linger" && hasValue)
            options.lingerMs = PositiveNumber(argv[++i]);
        else if (arg == "--commands-from-round" && hasValue)
            options.commandsFromRound = PositiveNumber(argv[++i]);
        else if (arg == "--between-rounds" && hasValue)
            options.betweenRounds = argv[++i];
        else if (arg == "--before" && hasValue)
            options.before = argv[++i];
        else if (arg == "--ask-helper" && hasValue)
            options.askHelper = argv[++i];
        else if (arg == "--repeat-at-once" && hasValue)
            options.repeatAtOnce = PositiveNumber(argv[++i]);
        else if (arg == "--cancelled" && hasValue)
            options.cancelled.push_back(cardbench::ParseHex(argv[++i]));
        else if ((arg == "--wait" || arg == "--wait-data") && hasValue)
            options.waits.push_back({cardbench::ParseHex(argv[++i]), arg == "--wait-data"});
        else if (arg.starts_with("--"))
            Usage("unknown option or missing value: " + std::string(arg));
        else
            options.commands.push_back(arg);
    }
    return options;
}

std::string ReportText(const Wait& wait, std::uint32_t status, const std::array<std::uint8_t, 3>& data)
{
    std::string text = wait.withData ? "WaitForIRQData got " : "WaitForIRQ got ";
    text += cardbench::FormatUnsigned(status);
    text += '\n';
    if (wait.withData && status == 0) {
        text += "Lo the data:\n";
        for (std::uint8_t byte : data) {
            text += ' ';
            cardbench::AppendHex(text, byte, 2);
        }
        text += '\n';
    }
    return text;
}

void StartWait(const Wait& wait, const std::shared_ptr<Reports>& reports)
{
    std::thread([wait, reports] {
        {
            std::lock_guard guard(reports->lock);
            reports->threads.push_back(gettid());
            reports->ended.notify_all();
        }
        std::array<std::uint8_t, 3> data{};
        const std::uint32_t status = wait.withData
            ? WaitForIRQData(wait.card, static_cast<std::uint32_t>(data.size()), data.data())
            : WaitForIRQ(wait.card);
        const std::string text = ReportText(wait, status, data);
        std::lock_guard guard(reports->lock);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        reports->anyFailed = reports->anyFailed || status != 0;
        --reports->pending;
        reports->ended.notify_all();
    }).detach();
}

void RunCommands(const Options& options, Reports& reports)
{
    for (std::string_view command : options.commands) {
        const std::string answer = cardbench::ExecutePortCommand(command) + '\n';
        std::lock_guard guard(reports.lock);
        std::fwrite(answer.data(), 1, answer.size(), stdout);
        std::fflush(stdout);
    }
}

// A wait on a thread of its own that is cancelled while it waits. The status
// is kept before the thread reaches a cancellation point of its own.
struct CancelledWait {
    std::int32_t card = 0;
    pthread_t thread{};
    std::atomic<pid_t> tid{0};
    std::atomic<bool> returned{false};
    std::atomic<std::uint32_t> status{0};
};

void* RunCancelledWait(void* argument)
{
    auto* wait = static_cast<CancelledWait*>(argument);
    wait->tid = gettid();
    wait->status = WaitForIRQ(wait->card);
    wait->returned = true;
    pthread_testcancel(); // the cancellation pending since the wait began
    return nullptr;
}

// Still inside the library: not returned, the thread there and asleep in a
// read of the node or a futex, seen so twice in a row.
bool StillWaiting(const CancelledWait& wait)
{
    for (int look = 0; look < 2; ++look) {
        if (look > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (wait.returned || !vmtest::StillBlockedIn(wait.tid, {SYS_futex, SYS_read}))
            return false;
    }
    return true;
}

// The --cancelled waits, released by the commands. False if any of them
// left the library before its interrupt, got another status, or went on
// uncancelled after it.
bool RunCancelledWaits(const Options& options, Reports& reports, std::chrono::steady_clock::time_point deadline)
{
    std::vector<std::unique_ptr<CancelledWait>> waits;
    std::vector<pid_t> tids;
    for (std::int32_t card : options.cancelled) {
        auto wait = std::make_unique<CancelledWait>();
        wait->card = card;
        if (pthread_create(&wait->thread, nullptr, RunCancelledWait, wait.get()) != 0) {
            std::fprintf(stderr, "lorvan-waits: cannot start a thread\n");
            std::exit(1);
        }
        while (wait->tid == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        tids.push_back(wait->tid);
        waits.push_back(std::move(wait));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(options.settleMs));
    if (!vmtest::AwaitBlocked(tids, std::chrono::seconds(options.timeoutS)))
        std::fprintf(stderr, "lorvan-waits: not every cancelled wait is blocked in the driver yet; going on\n");
    for (const auto& wait : waits)
        pthread_cancel(wait->thread);
    // A cancellation acted on inside the library ends the thread within
    // microseconds; this leaves it ample time.
    std::this_thread::sleep_for(std::chrono::milliseconds(options.settleMs));
    std::size_t waiting = 0;
    for (const auto& wait : waits)
        waiting += StillWaiting(*wait) ? 1 : 0;
    std::printf("cancelled waits still blocked in the driver: %zu of %zu\n", waiting, waits.size());
    std::fflush(stdout);

    RunCommands(options, reports);

    bool good = waiting == waits.size();
    for (const auto& wait : waits) {
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
        timespec until{};
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += std::max<long>(left.count(), 0);
        void* result = nullptr;
        if (pthread_timedjoin_np(wait->thread, &result, &until) != 0) {
            std::printf("lorvan-waits: a cancelled wait still pending after %d s\n", options.timeoutS);
            std::fflush(stdout);
            std::_Exit(3); // the thread stays blocked in the driver
        }
        std::string text = "cancelled wait: ";
        text += wait->returned ? "WaitForIRQ got " + cardbench::FormatUnsigned(wait->status) : "no report";
        text += result == PTHREAD_CANCELED ? "; the thread ended cancelled\n" : "; the thread ended uncancelled\n";
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        good = good && wait->returned && wait->status == 0 && result == PTHREAD_CANCELED;
    }
    return good;
}

int OpenDescriptors()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(dir))
            count += entry->d_name[0] != '.';
        closedir(dir);
        --count; // the directory's own
    }
    return count;
}

// Each wait made again and again; for waits that return at once.
bool RepeatAtOnce(const Options& options)
{
    bool good = true;
    for (const Wait& wait : options.waits) {
        std::map<std::uint32_t, int> statuses;
        int afterFirst = 0;
        for (int i = 0; i < options.repeatAtOnce; ++i) {
            std::array<std::uint8_t, 3> data{};
            const std::uint32_t status = wait.withData
                ? WaitForIRQData(wait.card, static_cast<std::uint32_t>(data.size()), data.data())
                : WaitForIRQ(wait.card);
            ++statuses[status];
            good = good && status == 0;
            if (i == 0)
                afterFirst = OpenDescriptors();
        }
        for (const auto& [status, count] : statuses)
            std::printf("%d waits on card %X returned %u\n", count, static_cast<unsigned>(wait.card), status);
        std::printf("open descriptors: %d after the first wait, %d after the last\n", afterFirst, OpenDescriptors());
    }
    std::fflush(stdout);
    return good;
}

// A request of this program's own to lorvan-run's helper, on the first
// SOCK_SEQPACKET socket among its descriptors.
void AskHelper(const std::string& address, int round)
{
    int found = -1;
    for (int fd = 3; fd < 1024 && found < 0; ++fd) {
        int type = 0;
        socklen_t length = sizeof type;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_SEQPACKET)
            found = fd;
    }
    if (found < 0) {
        std::printf("round %d: no helper socket\n", round);
        std::fflush(stdout);
        return;
    }
    const std::uint32_t id = 0x70000000u + static_cast<std::uint32_t>(round);
    std::string request(reinterpret_cast<const char*>(&id), sizeof id);
    request += address;
    char answer[8] = {};
    ssize_t n = -1;
    if (send(found, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()))
        n = recv(found, answer, sizeof answer, 0);
    std::uint32_t echoed = 0;
    std::memcpy(&echoed, answer, sizeof echoed);
    if (n == 5 && echoed == id)
        std::printf("round %d: the helper answered %d\n", round, answer[4]);
    else
        std::printf("round %d: no answer from the helper\n", round);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const Options options = ParseOptions(argc, argv);
        // Shared with the wait threads, which may outlive a timed-out run.
        auto reports = std::make_shared<Reports>();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutS);
        if (!options.before.empty() && std::system(options.before.c_str()) != 0)
            std::fprintf(stderr, "lorvan-waits: --before command failed\n");
        if (options.repeatAtOnce > 0)
            return RepeatAtOnce(options) ? 0 : 1;
        const bool cancelledGood = options.cancelled.empty() || RunCancelledWaits(options, *reports, deadline);
        // Cancelled waits alone: their commands have run, and no round follows.
        const int rounds = options.waits.empty() && !options.cancelled.empty() ? 0 : options.rounds;

        for (int round = 0; round < rounds; ++round) {
            if (round > 0 && !options.betweenRounds.empty() && std::system(options.betweenRounds.c_str()) != 0)
                std::fprintf(stderr, "lorvan-waits: --between-rounds command failed\n");
            if (!options.askHelper.empty())
                AskHelper(options.askHelper, round + 1);
            std::vector<pid_t> threads;
            {
                std::unique_lock guard(reports->lock);
                reports->pending = static_cast<int>(options.waits.size());
                reports->threads.clear();
                for (const Wait& wait : options.waits)
                    StartWait(wait, reports);
                reports->ended.wait(guard, [&] { return reports->threads.size() == options.waits.size(); });
                threads = reports->threads;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(options.settleMs));
            // A wait that failed at once is no longer there to be seen blocked.
            if (!vmtest::AwaitBlocked(threads, std::chrono::seconds(options.timeoutS)))
                std::fprintf(stderr, "lorvan-waits: not every wait is blocked in the driver yet; going on\n");

            if (round + 1 >= options.commandsFromRound)
                RunCommands(options, *reports);

            std::unique_lock guard(reports->lock);
            if (!reports->ended.wait_until(guard, deadline, [&] { return reports->pending == 0; })) {
                std::fprintf(stdout, "lorvan-waits: %d of %zu waits still pending after %d s\n",
                             reports->pending, options.waits.size(), options.timeoutS);
                std::fflush(stdout);
                std::_Exit(3); // the pending threads stay blocked in the driver
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(options.lingerMs));
        std::lock_guard guard(reports->lock);
        return reports->anyFailed || !cancelledGood ? 1 : 0;
    } catch (const cardbench::ConversionError& error) {
        std::cerr << "lorvan-waits: " << error.what() << "\n";
        return 2;
    }
}
