// Start-up time of window programs: from just before the process is
// started until its first top-level window is mapped on the X server.
// Programs are run in turn, round after round, so that they share the
// machine's state; the first rounds only warm the caches.
//
//   window_startup_bench RUNS PROGRAM [PROGRAM...]
//
// Run it on an X server without a window manager (xvfb-run), as
// bench/window/run_startup_bench.sh does.

#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWarmUpRounds = 3;
constexpr int kTimeoutMs = 20000;

struct FreeEvent {
    void operator()(xcb_generic_event_t* event) const { std::free(event); }
};
using Event = std::unique_ptr<xcb_generic_event_t, FreeEvent>;

Event NextEvent(xcb_connection_t* connection, int timeoutMs)
{
    for (;;) {
        if (xcb_generic_event_t* event = xcb_poll_for_event(connection))
            return Event(event);
        pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
        if (poll(&descriptor, 1, timeoutMs) <= 0)
            return nullptr;
    }
}

// Milliseconds until the program maps a window, or a negative value.
double TimeToWindow(xcb_connection_t* connection, const char* program)
{
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    double elapsed = -1;
    while (Event event = NextEvent(connection, kTimeoutMs)) {
        if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY
            && !reinterpret_cast<xcb_map_notify_event_t*>(event.get())->override_redirect) {
            elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    while (NextEvent(connection, 50)) {
    }
    return elapsed;
}

double Percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[std::size_t(fraction * double(values.size() - 1) + 0.5)];
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s RUNS PROGRAM [PROGRAM...]\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    const int programs = argc - 2;
    std::vector<std::vector<double>> times(programs);
    for (int round = 0; round < kWarmUpRounds + runs; ++round) {
        for (int p = 0; p < programs; ++p) {
            const double ms = TimeToWindow(connection, argv[2 + p]);
            if (ms < 0) {
                std::fprintf(stderr, "%s: %s showed no window\n", argv[0], argv[2 + p]);
                return 1;
            }
            if (round >= kWarmUpRounds)
                times[p].push_back(ms);
        }
    }

    std::printf("%-50s %10s %10s %10s %8s\n", "program (runs each)", "median ms", "p10 ms", "p90 ms",
                "ratio");
    const double baseline = Percentile(times[programs - 1], 0.5);
    for (int p = 0; p < programs; ++p) {
        const double median = Percentile(times[p], 0.5);
        std::printf("%-50s %10.1f %10.1f %10.1f %8.2f\n", (std::string(argv[2 + p]) + " (" +
                                                            std::to_string(runs) + ")").c_str(),
                    median, Percentile(times[p], 0.1), Percentile(times[p], 0.9), median / baseline);
    }
    xcb_disconnect(connection);
    return 0;
}
