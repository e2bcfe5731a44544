/*
 * Asks an X11 window manager for a window's future frame and polls for the answer.
 * FrameExtentsBeforeShow first checks that the manager advertises the request, then sends it
 * through the root window and reads the property until it appears or about 200 ms have passed. The
 * early ways out return an empty optional, so no X11, no support and no answer look alike to the
 * caller.
 */
#include "frame_extents.h"

#include "xcb_reply.h"

// X11: a window manager that follows the EWMH sets _NET_FRAME_EXTENTS on a
// window not yet mapped when asked with _NET_REQUEST_FRAME_EXTENTS, with the
// frame it will give that window.

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace cardbench {

namespace {

using xcb::Reply;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    return xcb::Atom(connection, name, false);
}

bool Supported(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t feature)
{
    const xcb_atom_t supported = Atom(connection, "_NET_SUPPORTED");
    if (supported == XCB_ATOM_NONE || feature == XCB_ATOM_NONE)
        return false;
    // The length counts 32-bit units, so up to 4096 atoms are read.
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
    if (!reply || reply->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    for (int i = 0; i < count; ++i)
        if (atoms[i] == feature)
            return true;
    return false;
}

std::optional<QMargins> Extents(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t extents)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    // A property not yet set comes back with format 0 and no value, which is how the polling loop
    // sees that there is no answer yet. 16 bytes are the four 32-bit values used below.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    // QMargins takes left, top, right, bottom, so the middle two change places: 4, 4, 30, 4
    // becomes QMargins(4, 30, 4, 4).
    const auto* value = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // left, right, top, bottom
    return QMargins(int(value[0]), int(value[2]), int(value[1]), int(value[3]));
}

} // namespace

std::optional<QMargins> FrameExtentsBeforeShow(QWidget* window)
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t request = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = Atom(connection, "_NET_FRAME_EXTENTS");
    // Checked before winId(), so that no native window is created here when the manager cannot
    // answer.
    if (extents == XCB_ATOM_NONE || !Supported(connection, root, request))
        return std::nullopt;

    const auto native = xcb_window_t(window->winId());
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = native;
    message.type = request;
    // The window manager selects these event masks on the root window, so this is how the request
    // reaches it.
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);

    // The manager answers at once; a busy one is given a little longer, and
    // after that the window is placed once it has been framed instead.
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(200);
    for (;;) {
        // The property is read before the clock is checked, so a late wake-up still gets a last
        // look.
        if (const std::optional<QMargins> margins = Extents(connection, native, extents))
            return margins;
        if (steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(microseconds(500));
    }
}

} // namespace cardbench
