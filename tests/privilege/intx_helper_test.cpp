// lorvan-run's helper serving requests over a fake sysfs tree, asked by the
// library's own side of the socket: it writes only to a device it holds,
// and only while that device is still bound to uio_pci_generic.

#include "fake_sysfs.h"
#include "intx_helper.h"
#include "intx_helper_client.h"
#include "intx_helper_protocol.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace lorvan;

constexpr const char* kHeld = "0000:00:03.0";
constexpr const char* kRefusing = "0000:00:04.0"; // its config file refuses every write (a FIFO)
constexpr const char* kNotHeld = "0000:00:05.0";

// The serving thread captures this and uses configs and sysfs in place, so the object must stay
// put until the destructor has joined the thread.
struct Helper {
    FakeSysfs sysfs;
    std::vector<run::OpenConfig> configs;
    int program = -1;
    std::thread serving;

    Helper()
    {
        // The device that is not held exists in the tree like the others and is merely left out of
        // configs, so its refusal comes from the missing grant and not from a missing device.
        for (const char* address : {kHeld, kRefusing, kNotHeld})
            sysfs.Add({.address = address, .device = 1, .bars = {{0xc000, 0xc0ff, kIoBarFlags}}, .uio = 0});
        // A FIFO has no file offset, so a write at a given position in it fails, while opening it
        // with O_RDWR works and on Linux does not wait for a peer.
        const auto refusing = sysfs.DevicePath(kRefusing) / "config";
        std::filesystem::remove(refusing);
        mkfifo(refusing.c_str(), 0600);
        for (const char* address : {kHeld, kRefusing})
            configs.push_back({address, open((sysfs.DevicePath(address) / "config").c_str(), O_RDWR | O_CLOEXEC)});
        // SOCK_SEQPACKET keeps packet borders: one send arrives as one request, however short or
        // long it is.
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
            std::abort();
        program = ends[0];
        // The thread owns the second end and closes it when serving is over; the first end stays
        // with the test as program.
        serving = std::thread([this, end = ends[1]] {
            run::ServeIntxRequests(end, configs, sysfs.SysfsRoot());
            close(end);
        });
    }
    ~Helper()
    {
        // The order matters: closing program ends the helper's loop, without which join would
        // hang, and the config descriptors may be closed after the join because the helper no
        // longer writes to them.
        close(program); // the helper ends with its peer
        serving.join();
        for (const run::OpenConfig& c : configs)
            close(c.fd);
    }
};

TEST(IntxHelper, ClearsTheLineOnlyOfADeviceItHoldsThatIsStillBoundToUio)
{
    struct Case {
        const char* what;
        const char* address;
        const char* rebindTo; // nullptr: as it was
        HelperOutcome outcome;
        bool cleared;
    };
    // The cases share one Helper and run in order, each starting from the binding the previous one
    // left: "bound back" undoes the two before it. An empty rebindTo unbinds, while nullptr
    // changes nothing.
    const Case cases[] = {
        {"bound to uio_pci_generic", kHeld, nullptr, HelperOutcome::kCleared, true},
        {"rebound to another driver", kHeld, "e1000", HelperOutcome::kNotBoundToUio, false},
        {"unbound", kHeld, "", HelperOutcome::kNotBoundToUio, false},
        {"bound back", kHeld, "uio_pci_generic", HelperOutcome::kCleared, true},
        {"not one of its cards", kNotHeld, nullptr, HelperOutcome::kNotGranted, false},
        {"its config file refuses the write", kRefusing, nullptr, HelperOutcome::kWriteFailed, false},
        {"an address that is no device's", "0000:00:3f.7", nullptr, HelperOutcome::kNotGranted, false},
    };
    Helper helper;
    std::uint32_t id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.rebindTo)
            helper.sysfs.Rebind(c.address, c.rebindTo);
        // The FIFO and the address without a device have no config byte to set or read back. The
        // std::string makes this compare text, not pointers.
        const bool plainConfig = c.address == std::string(kHeld) || c.address == std::string(kNotHeld);
        // Set again before each request, so that a byte cleared by an earlier case cannot pass for
        // a new clear.
        if (plainConfig)
            helper.sysfs.SetConfigByte(c.address, 5, 0x04); // masked, as by the kernel
        EXPECT_EQ(ExchangeIntxRequest(helper.program, ++id, c.address), c.outcome);
        if (plainConfig) {
            // The outcome alone would not show a stray write, so a refusal must also leave 0x04 in
            // place.
            EXPECT_EQ(helper.sysfs.ConfigByte(c.address, 5), c.cleared ? 0x00 : 0x04);
        }
    }
}

TEST(IntxHelper, AMalformedRequestIsRefusedAndAnsweredWithItsId)
{
    Helper helper;
    struct Case {
        std::string request;
        std::uint32_t answeredId;
    };
    const std::string id7("\x07\0\0\0", kIntxIdBytes);
    const std::string tooLong = id7 + std::string(kPciAddressMax + 1, '0');
    const Case cases[] = {
        {"", 0}, // a zero-length message, not the program's end
        {"ab", 0},
        {id7, 7}, // an id and no address
        {tooLong, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.size());
        ASSERT_EQ(send(helper.program, c.request.data(), c.request.size(), 0), static_cast<ssize_t>(c.request.size()));
        char answer[kIntxAnswerBytes + 1];
        ASSERT_EQ(recv(helper.program, answer, sizeof answer, 0), static_cast<ssize_t>(kIntxAnswerBytes));
        EXPECT_EQ(IntxMessageId(answer), c.answeredId);
        EXPECT_EQ(static_cast<IntxAnswer>(answer[kIntxIdBytes]), IntxAnswer::kNotGranted);
    }
    EXPECT_EQ(helper.sysfs.ConfigByte(kHeld, 5), 0x04) << "nothing written";
    // The program's end shut down, not closed: the helper ends (and closes
    // its own) rather than reading zero-length messages for ever.
    shutdown(helper.program, SHUT_WR);
    char rest[kIntxAnswerBytes];
    EXPECT_EQ(recv(helper.program, rest, sizeof rest, 0), 0);
}

} // namespace
