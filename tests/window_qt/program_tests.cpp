// The cardbench program as a process: what it says without a display, and,
// on an X server without a window manager (the test runs under xvfb-run),
// its window appearing and the exit code once the window is closed.

#include "xcb_reply.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kProgram = CARDBENCH_PROGRAM;

// In a sanitizer build, leaks inside system libraries are not the program's.
// The waits the program starts in the driver are logged to waitLog, if given.
void RunProgram(const std::string& waitLog = {})
{
    setenv("LSAN_OPTIONS", "suppressions=" LSAN_SUPPRESSIONS, 0);
    if (!waitLog.empty()) {
        setenv("LD_PRELOAD", WAIT_CALL_LOG_LIBRARY, 1);
        setenv("CARDBENCH_WAIT_CALL_LOG", waitLog.c_str(), 1);
        // The logging library is preloaded ahead of a sanitizer's run-time.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
    }
    execl(kProgram, kProgram, static_cast<char*>(nullptr));
    _exit(127);
}

// Waits for the child's exit; -1 if it has not exited in time.
int ExitStatus(pid_t child, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CardbenchProgram, WithoutADisplaySaysSoInOneLineAndFails)
{
    int errorPipe[2];
    ASSERT_EQ(pipe(errorPipe), 0);
    const pid_t child = fork();
    if (child == 0) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
        dup2(errorPipe[1], STDERR_FILENO);
        RunProgram();
    }
    close(errorPipe[1]);
    std::string error;
    char buffer[256];
    for (ssize_t n; (n = read(errorPipe[0], buffer, sizeof buffer)) > 0;)
        error.append(buffer, std::size_t(n));
    close(errorPipe[0]);
    EXPECT_EQ(ExitStatus(child, std::chrono::seconds(10)), 1);
    EXPECT_EQ(error, "cardbench: no display available (set DISPLAY, or run under xvfb-run)\n");
}

using cardbench::xcb::Reply;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    return cardbench::xcb::Atom(connection, name, true);
}

std::string Property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr));
    if (!reply)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       std::size_t(xcb_get_property_value_length(reply.get())));
}

// The first top-level window mapped on the server, or XCB_WINDOW_NONE.
xcb_window_t AwaitMappedWindow(xcb_connection_t* connection, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY && !map->override_redirect;
            const xcb_window_t window = map->window;
            std::free(event);
            if (mapped)
                return window;
            continue;
        }
        pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
        poll(&descriptor, 1, 100);
    }
    return XCB_WINDOW_NONE;
}

// Closes the window as a window manager does: WM_DELETE_WINDOW.
void CloseWindow(xcb_connection_t* connection, xcb_window_t window)
{
    xcb_client_message_event_t close{};
    close.response_type = XCB_CLIENT_MESSAGE;
    close.format = 32;
    close.window = window;
    close.type = Atom(connection, "WM_PROTOCOLS");
    close.data.data32[0] = Atom(connection, "WM_DELETE_WINDOW");
    close.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&close));
    xcb_flush(connection);
}

// The program started on this test's X server, watched from its own connection.
struct RunningProgram {
    xcb_connection_t* connection = nullptr;
    const xcb_screen_t* screen = nullptr;
    pid_t child = -1;
    xcb_window_t window = XCB_WINDOW_NONE;
    int errorPipe = -1; // the program's standard error

    explicit RunningProgram(const std::string& waitLog = {})
    {
        connection = xcb_connect(nullptr, nullptr);
        screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return;
        child = fork();
        if (child == 0) {
            unsetenv("QT_QPA_PLATFORM");
            dup2(pipeEnds[1], STDERR_FILENO);
            RunProgram(waitLog);
        }
        close(pipeEnds[1]);
        errorPipe = pipeEnds[0];
        window = AwaitMappedWindow(connection, std::chrono::seconds(20));
    }
    ~RunningProgram()
    {
        if (errorPipe >= 0)
            close(errorPipe);
        xcb_disconnect(connection);
    }

    // Everything the program wrote to standard error (call once it has ended).
    std::string Errors()
    {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(errorPipe, buffer, sizeof buffer)) > 0;)
            text.append(buffer, std::size_t(n));
        return text;
    }
};

TEST(CardbenchProgram, ShowsItsWindowCentredAndExitsWithZeroWhenClosed)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X display; ctest runs this under xvfb-run";
    RunningProgram program;
    xcb_connection_t* connection = program.connection;
    const xcb_screen_t* screen = program.screen;
    const xcb_window_t window = program.window;
    ASSERT_FALSE(xcb_connection_has_error(connection));
    ASSERT_NE(window, XCB_WINDOW_NONE) << "no window appeared";

    EXPECT_EQ(Property(connection, window, XCB_ATOM_WM_NAME), "MainForm");
    EXPECT_NE(Property(connection, window, XCB_ATOM_WM_CLASS).find("cardbench"), std::string::npos);
    // The program's own 32 by 32 icon: _NET_WM_ICON starts with its width and height.
    const std::string icon = Property(connection, window, Atom(connection, "_NET_WM_ICON"));
    ASSERT_GE(icon.size(), 2 * sizeof(std::uint32_t));
    std::uint32_t iconSize[2];
    std::memcpy(iconSize, icon.data(), sizeof iconSize);
    EXPECT_EQ(iconSize[0], 32u);
    EXPECT_EQ(iconSize[1], 32u);
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->width, 739);
    EXPECT_EQ(geometry->height, 196);
    EXPECT_NEAR(geometry->x, (screen->width_in_pixels - 739) / 2.0, 1.0);
    EXPECT_NEAR(geometry->y, (screen->height_in_pixels - 196) / 2.0, 1.0);

    CloseWindow(connection, window);
    EXPECT_EQ(ExitStatus(program.child, std::chrono::seconds(20)), 0);
}

// Drives the window with real mouse clicks and key presses (XTest, through
// xdotool); x and y are relative to the window.
void Click(xcb_window_t window, int x, int y)
{
    const std::string command = "xdotool mousemove --window " + std::to_string(window) + " " +
                                std::to_string(x) + " " + std::to_string(y) + " click 1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void TypeLine(const std::string& text)
{
    const std::string command = "xdotool key ctrl+a type '" + text + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_EQ(std::system("xdotool key Return"), 0);
}

// A temporary file for the program's log of waits; removed with the object.
struct WaitLog {
    std::string path;
    WaitLog()
    {
        char name[] = "/tmp/cardbench-waits-XXXXXX";
        const int file = mkstemp(name);
        if (file >= 0)
            close(file);
        path = name;
    }
    ~WaitLog() { unlink(path.c_str()); }

    std::size_t Count(const std::string& line) const
    {
        std::ifstream in(path);
        std::size_t count = 0;
        for (std::string read; std::getline(in, read);)
            count += read == line;
        return count;
    }
    // Waits until the log has at least count lines equal to line.
    bool Await(const std::string& line, std::size_t count, std::chrono::seconds timeout) const
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (Count(line) < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
};

// Closing while waits are pending and the stand-in's interrupt timer keeps
// releasing others: the loop ends, no report runs any more, workers still
// blocked in the driver are left alone, and the process ends at once with 0
// and without a sanitizer report (in a sanitizer build). The clicks really
// started the waits: the driver saw each of them.
TEST(CardbenchProgram, ClosesPromptlyWithWaitsPendingAndInterruptsFiring)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X display; ctest runs this under xvfb-run";
    if (std::system("command -v xdotool >/dev/null") != 0)
        GTEST_SKIP() << "needs xdotool (scripts/setup.sh installs it)";
    const WaitLog waits;
    RunningProgram program(waits.path);
    ASSERT_NE(program.window, XCB_WINDOW_NONE) << "no window appeared";
    const xcb_window_t window = program.window;

    // Positions in the window: IOEdit, IRQCardEdit and the two wait buttons.
    const int ioEditX = 184, ioEditY = 184;
    const int cardEditX = 316, cardEditY = 18;
    const int waitX = 316, waitY = 52, waitDataY = 84;

    Click(window, cardEditX, cardEditY);
    TypeLine("1"); // card 1's interrupt never comes: these stay pending
    for (int i = 0; i < 3; ++i) {
        Click(window, waitX, waitY);
        Click(window, waitX, waitDataY);
    }
    Click(window, ioEditX, ioEditY);
    TypeLine("0+1B<01"); // card 0 raises its interrupt every 10 ms
    Click(window, cardEditX, cardEditY);
    TypeLine("0");
    for (int i = 0; i < 10; ++i) {
        Click(window, waitX, waitY);
        Click(window, waitX, waitDataY);
    }
    const auto timeout = std::chrono::seconds(20);
    EXPECT_TRUE(waits.Await("WaitForIRQ(1)", 3, timeout)) << waits.Count("WaitForIRQ(1)");
    EXPECT_TRUE(waits.Await("WaitForIRQData(1)", 3, timeout)) << waits.Count("WaitForIRQData(1)");
    EXPECT_TRUE(waits.Await("WaitForIRQ(0)", 10, timeout)) << waits.Count("WaitForIRQ(0)");
    EXPECT_TRUE(waits.Await("WaitForIRQData(0)", 10, timeout)) << waits.Count("WaitForIRQData(0)");
    EXPECT_EQ(waits.Count("WaitForIRQ(1)"), 3u);
    EXPECT_EQ(waits.Count("WaitForIRQData(1)"), 3u);

    CloseWindow(program.connection, window);
    EXPECT_EQ(ExitStatus(program.child, std::chrono::seconds(20)), 0) << "it hung or failed on its way out";
    const std::string errors = program.Errors();
    for (const char* report : {"Sanitizer", "runtime error", "Destroyed while thread"})
        EXPECT_EQ(errors.find(report), std::string::npos) << errors;
}

// Openbox, a light stacking window manager, run on the test's display for as
// long as the object lives.
struct WindowManager {
    pid_t child = -1;

    explicit WindowManager(xcb_connection_t* connection)
    {
        child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Ready once it has announced itself on the root window.
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const xcb_atom_t check = Atom(connection, "_NET_SUPPORTING_WM_CHECK");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Property(connection, root, check).empty()) {
            int status = 0;
            if (std::chrono::steady_clock::now() > deadline || waitpid(child, &status, WNOHANG) == child) {
                Stop();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~WindowManager() { Stop(); }

    bool Running() const { return child > 0; }

    void Stop()
    {
        if (child > 0) {
            kill(child, SIGTERM);
            waitpid(child, nullptr, 0);
        }
        child = -1;
    }
};

std::vector<std::uint32_t> Cardinals(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    const std::string bytes = Property(connection, window, property);
    std::vector<std::uint32_t> values(bytes.size() / sizeof(std::uint32_t));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(std::uint32_t));
    return values;
}

// The outer frame of a managed window, in root coordinates: the client area
// widened by the frame extents its window manager announces.
struct Frame {
    int x = 0, y = 0, width = 0, height = 0;
};

bool FrameOf(xcb_connection_t* connection, xcb_window_t client, Frame& frame)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::vector<std::uint32_t> extents = Cardinals(connection, client, Atom(connection, "_NET_FRAME_EXTENTS"));
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, client), nullptr));
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, client, root, 0, 0), nullptr));
    if (extents.size() != 4 || !geometry || !origin)
        return false;
    const int left = int(extents[0]), right = int(extents[1]), top = int(extents[2]), bottom = int(extents[3]);
    frame = {origin->dst_x - left, origin->dst_y - top, geometry->width + left + right,
             geometry->height + top + bottom};
    return left + right + top + bottom > 0;
}

// Follows the program's top-level window from its creation on the server:
// the window titled MainForm, and its frame at the moment it was mapped.
struct MappedWindow {
    xcb_window_t window = XCB_WINDOW_NONE;
    Frame frameWhenMapped;
};

MappedWindow AwaitMainFormMapped(xcb_connection_t* connection, std::chrono::seconds timeout)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    MappedWindow mapped;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (mapped.window == XCB_WINDOW_NONE && std::chrono::steady_clock::now() < deadline) {
        xcb_generic_event_t* event = xcb_poll_for_event(connection);
        if (!event) {
            pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
            poll(&descriptor, 1, 100);
            continue;
        }
        const int type = event->response_type & 0x7F;
        if (type == XCB_CREATE_NOTIFY) {
            // Watch every new top-level window for its own map.
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
            if (created->parent == root) {
                const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                xcb_change_window_attributes(connection, created->window, XCB_CW_EVENT_MASK, &mask);
                xcb_flush(connection);
            }
        } else if (type == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (map->event == map->window && Property(connection, map->window, XCB_ATOM_WM_NAME) == "MainForm"
                && FrameOf(connection, map->window, mapped.frameWhenMapped))
                mapped.window = map->window;
        }
        std::free(event);
    }
    return mapped;
}

// Under a real window manager the window's outer frame, not its client area,
// sits in the middle of the screen, from the moment the window appears.
TEST(FramedWindow, OuterFrameIsCentredOnTheScreenFromTheStart)
{
    ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X display; ctest runs this under xvfb-run";
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    WindowManager manager(connection);
    ASSERT_TRUE(manager.Running()) << "Openbox did not start (scripts/setup.sh installs it)";

    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    const pid_t child = fork();
    if (child == 0) {
        unsetenv("QT_QPA_PLATFORM");
        RunProgram();
    }
    const MappedWindow mapped = AwaitMainFormMapped(connection, std::chrono::seconds(20));
    ASSERT_NE(mapped.window, XCB_WINDOW_NONE) << "no window appeared";

    const double centreX = (screen->width_in_pixels - 1) / 2.0, centreY = (screen->height_in_pixels - 1) / 2.0;
    auto offCentre = [&](const Frame& frame) {
        return std::max(std::abs(frame.x + (frame.width - 1) / 2.0 - centreX),
                        std::abs(frame.y + (frame.height - 1) / 2.0 - centreY));
    };
    auto describe = [&](const Frame& frame) {
        return "frame at " + std::to_string(frame.x) + "," + std::to_string(frame.y) + " size " +
               std::to_string(frame.width) + "x" + std::to_string(frame.height) + " on a " +
               std::to_string(screen->width_in_pixels) + "x" + std::to_string(screen->height_in_pixels) + " screen";
    };
    // Where it settles, allowing a moment for a move after the map.
    Frame frame;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((!FrameOf(connection, mapped.window, frame) || offCentre(frame) > 1.0)
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(frame.width, 739);
    EXPECT_GT(frame.height, 196);
    EXPECT_LE(offCentre(frame), 1.0) << describe(frame);
    // It appeared there: no jump after it was shown.
    EXPECT_EQ(describe(mapped.frameWhenMapped), describe(frame));

    CloseWindow(connection, mapped.window);
    EXPECT_EQ(ExitStatus(child, std::chrono::seconds(20)), 0);
    xcb_disconnect(connection);
}

} // namespace
