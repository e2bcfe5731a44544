#pragma once

// What the X start-up benchmarks share: following the server's events about
// top-level windows from one client, without polling processes that would
// slow the measured programs down.

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace x_events {

struct FreeXcb {
    void operator()(void* memory) const { std::free(memory); }
};
using Event = std::unique_ptr<xcb_generic_event_t, FreeXcb>;

// The next event, or null once timeoutMs pass without one.
inline Event NextEvent(xcb_connection_t* connection, int timeoutMs)
{
    for (;;) {
        if (xcb_generic_event_t* event = xcb_poll_for_event(connection))
            return Event(event);
        pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
        if (poll(&descriptor, 1, timeoutMs) <= 0)
            return nullptr;
    }
}

// Lets the server take a finished program's windows down before the next run.
inline void DrainEvents(xcb_connection_t* connection, int quietMs)
{
    while (NextEvent(connection, quietMs)) {
    }
}

// Asks for the root's substructure events: top-level windows created and mapped.
inline void WatchTopLevelWindows(xcb_connection_t* connection)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
}

// The value below which fraction of the values lie (nearest rank).
inline double Percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[std::size_t(fraction * double(values.size() - 1) + 0.5)];
}

} // namespace x_events
