// Start-up time of Win32 window programs under wine: from just before
// `wine PROGRAM` is started until a top-level window with the given title is
// mapped on the X server, i.e. the form can be seen. One X client follows
// the server's events (no polling process to slow the programs down). The
// programs run in turn, round after round, so that they share the machine's
// state; the first rounds only warm the caches. Each program is killed once
// its window is mapped; the wine server keeps running between runs.
//
//   wine_startup_bench RUNS TITLE PROGRAM.exe [PROGRAM.exe...]
//
// Run it on an X server without a window manager, with WINEPREFIX set to a
// prefix that uses wine's X11 driver (run_startup_bench.sh does both).

#include "x_events.h"

#include <xcb/xcb.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace x_events;
using Clock = std::chrono::steady_clock;
constexpr int kWarmUpRounds = 2;
constexpr int kTimeoutMs = 60000;

std::string WindowTitle(xcb_connection_t* connection, xcb_window_t window)
{
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    std::unique_ptr<xcb_get_property_reply_t, FreeXcb> reply(
        xcb_get_property_reply(connection, cookie, nullptr));
    if (!reply)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

// One run: milliseconds until the window titled title is mapped; -1 if it
// never is.
double TimeStartUp(xcb_connection_t* connection, const std::string& title, const char* program)
{
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execlp("wine", "wine", program, static_cast<char*>(nullptr));
        _exit(127);
    }
    double mappedMs = -1;
    while (mappedMs < 0) {
        Event event = NextEvent(connection, kTimeoutMs);
        if (!event)
            break;
        if ((event->response_type & 0x7F) != XCB_MAP_NOTIFY)
            continue;
        const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
        if (WindowTitle(connection, map->window) == title)
            mappedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    DrainEvents(connection, 300);
    return mappedMs;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s RUNS TITLE PROGRAM.exe [PROGRAM.exe...]\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const std::string title = argv[2];
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }
    WatchTopLevelWindows(connection);

    const int programs = argc - 3;
    std::vector<std::vector<double>> mapped(programs);
    for (int round = 0; round < kWarmUpRounds + runs; ++round) {
        for (int p = 0; p < programs; ++p) {
            const double ms = TimeStartUp(connection, title, argv[3 + p]);
            if (ms < 0) {
                std::fprintf(stderr, "%s: %s mapped no window titled %s\n", argv[0], argv[3 + p],
                             title.c_str());
                return 1;
            }
            if (round >= kWarmUpRounds)
                mapped[p].push_back(ms);
        }
    }

    // Medians with the 10th and 90th percentiles; ratios to the last program.
    std::printf("%-60s %28s %6s\n", "", "mapped: median (p10-p90)", "ratio");
    const double baseline = Percentile(mapped[programs - 1], 0.5);
    for (int p = 0; p < programs; ++p) {
        char column[64];
        std::snprintf(column, sizeof column, "%.0f (%.0f-%.0f) ms", Percentile(mapped[p], 0.5),
                      Percentile(mapped[p], 0.1), Percentile(mapped[p], 0.9));
        const std::string label = std::string(argv[3 + p]) + " (" + std::to_string(runs) + " runs)";
        std::printf("%-60s %28s %6.2f\n", label.c_str(), column, Percentile(mapped[p], 0.5) / baseline);
    }
    xcb_disconnect(connection);
    return 0;
}
