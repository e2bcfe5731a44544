// Start-up time of window programs, from just before the process is started
// until its first top-level window is
//   - mapped on the X server, and
//   - first drawn: the server reports damage to it, i.e. the program has put
//     its first frame on screen. This is when the window can be seen; Qt maps
//     a window before it paints it, and may still do other start-up work in
//     between (an empty window brings up its accessibility bridge there).
// Programs are run in turn, round after round, so that they share the
// machine's state; the first rounds only warm the caches.
//
//   window_startup_bench RUNS PROGRAM [PROGRAM...]
//
// Run it on an X server without a window manager (xvfb-run), as
// bench/window/run_startup_bench.sh does.

#include "x_events.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>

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

using namespace x_events;
using Clock = std::chrono::steady_clock;
constexpr int kWarmUpRounds = 3;
constexpr int kTimeoutMs = 20000;

struct Server {
    xcb_connection_t* connection = nullptr;
    std::uint8_t damageNotify = 0; // the DamageNotify event code
};

struct StartUp {
    double mappedMs = -1;
    double drawnMs = -1;
};

// Follows one run of the program. Every top-level window gets a damage
// monitor as it is created, before the program can draw into it.
StartUp TimeStartUp(const Server& server, const char* program)
{
    xcb_connection_t* connection = server.connection;
    const Clock::time_point start = Clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    const pid_t child = fork();
    if (child == 0) {
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    StartUp result;
    xcb_window_t mapped = XCB_WINDOW_NONE;
    std::vector<xcb_damage_damage_t> monitors;
    while (result.drawnMs < 0) {
        Event event = NextEvent(connection, kTimeoutMs);
        if (!event)
            break;
        const std::uint8_t type = event->response_type & 0x7F;
        if (type == XCB_CREATE_NOTIFY) {
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event.get());
            const xcb_damage_damage_t damage = xcb_generate_id(connection);
            xcb_damage_create(connection, damage, created->window,
                              XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            xcb_flush(connection);
            monitors.push_back(damage);
        } else if (type == XCB_MAP_NOTIFY && mapped == XCB_WINDOW_NONE) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
            if (!map->override_redirect) {
                mapped = map->window;
                result.mappedMs = elapsed();
            }
        } else if (type == server.damageNotify && mapped != XCB_WINDOW_NONE
                   && reinterpret_cast<xcb_damage_notify_event_t*>(event.get())->drawable == mapped) {
            result.drawnMs = elapsed();
        }
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    for (xcb_damage_damage_t damage : monitors)
        xcb_damage_destroy(connection, damage);
    xcb_flush(connection);
    DrainEvents(connection, 50);
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s RUNS PROGRAM [PROGRAM...]\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    Server server;
    server.connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(server.connection)) {
        std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }
    xcb_connection_t* connection = server.connection;
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection, &xcb_damage_id);
    if (!damage || !damage->present) {
        std::fprintf(stderr, "%s: the X server has no DAMAGE extension\n", argv[0]);
        return 1;
    }
    server.damageNotify = std::uint8_t(damage->first_event + XCB_DAMAGE_NOTIFY);
    std::free(xcb_damage_query_version_reply(
        connection, xcb_damage_query_version(connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
        nullptr));
    WatchTopLevelWindows(connection);

    const int programs = argc - 2;
    std::vector<std::vector<double>> mapped(programs), drawn(programs);
    for (int round = 0; round < kWarmUpRounds + runs; ++round) {
        for (int p = 0; p < programs; ++p) {
            const StartUp startUp = TimeStartUp(server, argv[2 + p]);
            if (startUp.drawnMs < 0) {
                std::fprintf(stderr, "%s: %s drew no window\n", argv[0], argv[2 + p]);
                return 1;
            }
            if (round >= kWarmUpRounds) {
                mapped[p].push_back(startUp.mappedMs);
                drawn[p].push_back(startUp.drawnMs);
            }
        }
    }

    // Medians with the 10th and 90th percentiles; ratios to the last program.
    std::vector<std::string> labels;
    int labelWidth = 0;
    for (int p = 0; p < programs; ++p) {
        labels.push_back(std::string(argv[2 + p]) + " (" + std::to_string(runs) + " runs)");
        labelWidth = std::max(labelWidth, static_cast<int>(labels.back().size()));
    }
    std::printf("%-*s %25s %6s   %25s %6s\n", labelWidth, "", "mapped: median (p10-p90)",
                "ratio", "drawn: median (p10-p90)", "ratio");
    const double mappedBaseline = Percentile(mapped[programs - 1], 0.5);
    const double drawnBaseline = Percentile(drawn[programs - 1], 0.5);
    for (int p = 0; p < programs; ++p) {
        const auto column = [](const std::vector<double>& times) {
            char text[64];
            std::snprintf(text, sizeof text, "%.1f (%.1f-%.1f) ms", Percentile(times, 0.5),
                          Percentile(times, 0.1), Percentile(times, 0.9));
            return std::string(text);
        };
        std::printf("%-*s %25s %6.2f   %25s %6.2f\n", labelWidth, labels[p].c_str(),
                    column(mapped[p]).c_str(), Percentile(mapped[p], 0.5) / mappedBaseline,
                    column(drawn[p]).c_str(), Percentile(drawn[p], 0.5) / drawnBaseline);
    }
    xcb_disconnect(connection);
    return 0;
}
