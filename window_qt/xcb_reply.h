#pragma once

// Replies from the X server through xcb, freed as xcb asks.

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace cardbench::xcb {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

// The atom named name; XCB_ATOM_NONE if the server has none by that name and
// create is false.
inline xcb_atom_t Atom(xcb_connection_t* connection, const char* name, bool create)
{
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, create ? 0 : 1, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace cardbench::xcb
