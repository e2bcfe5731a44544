/*
 * Builds the machine that the hardware library's tests run on. A global test environment fills the
 * shared fixture with fake PCI devices, UIO nodes and a card list, points the library at them
 * through environment variables, then triggers the survey and keeps what it printed. Tests reach
 * the same state through Get() and find a card's device through Address(). The order of the
 * configuration, the device IDs and the card numbers in the header must stay in step.
 */
#include "library_fixture.h"

#include <LORVAN.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace {

const char* const kConf =
    "# cards for the hardware library's tests\n"
    "pci 1234:0001\n"
    "pci 1234:0002\n"
    "pci 1234:0003\n"
    "pci 1234:0004\n"
    "pci 1234:00ff\n"
    "pci 1234: id=1\n"
    "isa 300 20 id=5\n"
    "pci 1234:0006 data=0,1 ack=w8:0=1\n"
    "pci 1234:0007\n"
    "pci 1234:0008\n"
    "pci 1234:0009\n"
    "pci 1234:000a\n"
    "pci 1234:000b\n"
    "pci 1234:000c\n"
    "pci 1234:000d\n"
    "pci 1234:000e\n"
    "pci 1234:000f\n"
    "pci 1234:0010\n"
    "pci 1234:0011\n";

class Environment : public testing::Environment {
public:
    void SetUp() override
    {
        LibraryFixture& f = LibraryFixture::Get();
        auto io = [](std::uint64_t start) { return std::vector<FakeBar>{{start, start + 0xFF, kIoBarFlags}}; };
        f.sysfs.Add({.address = "0000:00:03.0", .device = 0x0001, .bars = io(0xc000), .uio = 0});
        f.sysfs.Add({.address = "0000:00:0a.0", .device = 0x0002, .bars = io(0xc200), .driver = "8139too"});
        // Created after 0a.0 yet expected as card 1: the survey goes by PCI address, not by order
        // of creation.
        f.sysfs.Add({.address = "0000:00:05.0", .device = 0x0002, .bars = io(0xc100), .driver = "8139too"});
        f.sysfs.Add({.address = "0000:00:06.0", .device = 0x0003,
                     .bars = {{0xfe000000, 0xfe000fff, kMemBarFlags}}, .uio = 9});
        f.sysfs.Add({.address = "0000:00:07.0", .device = 0x0004, .bars = io(0xc300), .irq = 0, .uio = 1});
        f.sysfs.Add({.address = "0000:00:08.0", .device = 0x0006, .bars = io(0xc400), .uio = 3});
        f.sysfs.Add({.address = "0000:00:09.0", .device = 0x0007, .bars = io(0xc500), .uio = 4});
        f.sysfs.Add({.address = "0000:00:0b.0", .device = 0x0008, .bars = io(0xc600), .uio = 5});
        f.sysfs.Add({.address = "0000:00:0c.0", .device = 0x0009, .bars = io(0xc700), .uio = 6});
        f.sysfs.Add({.address = "0000:00:0d.0", .device = 0x000a, .bars = io(0xc800), .uio = 7});
        // No node is made for uio 8 below, so this card is bound but has nothing to open.
        f.sysfs.Add({.address = "0000:00:0e.0", .device = 0x000b, .bars = io(0xc900), .uio = 8});
        f.sysfs.Add({.address = "0000:00:0f.0", .device = 0x000c, .bars = io(0xca00),
                     .driverOverride = "uio_pci_generic"});
        f.sysfs.Add({.address = "0000:00:10.0", .device = 0x000d, .bars = io(0xcb00), .intxMasking = false});
        // 0x0507 has INTX_DISABLE (0x0400) set, so a probe that toggles the bit has to put a 1
        // back.
        f.sysfs.Add({.address = "0000:00:11.0", .device = 0x000e, .bars = io(0xcc00), .command = 0x0507});
        f.sysfs.Add({.address = "0000:00:12.0", .device = 0x000f, .bars = io(0xcd00)});
        std::filesystem::permissions(f.sysfs.DevicePath("0000:00:12.0") / "config",
                                     std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
        f.sysfs.Add({.address = "0000:00:13.0", .device = 0x0010, .bars = io(0xce00), .uio = 10});
        std::filesystem::permissions(f.sysfs.DevicePath("0000:00:13.0") / "config",
                                     std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
        f.sysfs.Add({.address = "0000:00:14.0", .device = 0x0011, .bars = io(0xcf00), .uio = 11});
        // A FIFO has no file offsets, so positioned reads and writes fail even for root, whom mode
        // bits would not stop. The regular file is removed first because mkfifo() fails on an
        // existing name.
        const auto refusing = f.sysfs.DevicePath("0000:00:14.0") / "config";
        std::filesystem::remove(refusing);
        if (mkfifo(refusing.c_str(), 0666) != 0)
            std::abort();
        // Indexed by the N of uioN, not by card: card 10 is driven through uioWriter[5].
        for (int uio : {0, 1, 3, 4, 5, 7, 10, 11})
            f.uioWriter[uio] = f.sysfs.MakeUioNode(static_cast<unsigned>(uio));
        f.uioWriter[6] = f.sysfs.MakeUioNode(6, 0);

        setenv("LORVAN_CARDS_CONF", f.sysfs.WriteFile("cards.conf", kConf).c_str(), 1);
        setenv("LORVAN_SYSFS_ROOT", f.sysfs.SysfsRoot().c_str(), 1);
        setenv("LORVAN_DEV_ROOT", f.sysfs.DevRoot().c_str(), 1);
        // GetNumCards() is the call that surveys, so the variables must be set by now and its
        // messages can be caught only here.
        testing::internal::CaptureStderr();
        GetNumCards();
        f.surveyMessages = testing::internal::GetCapturedStderr();
    }
};

// Initialised before main() for its side effect; GoogleTest owns the object and runs SetUp() ahead
// of the first test.
const auto* const registered = testing::AddGlobalTestEnvironment(new Environment);

} // namespace

LibraryFixture& LibraryFixture::Get()
{
    static LibraryFixture fixture;
    return fixture;
}

// Repeats the addresses given in SetUp(). Some PCI cards have no case, such as kNoIoBar, and yield
// an empty string; add one before using them here.
std::string LibraryFixture::Address(int cardNumber)
{
    switch (cardNumber) {
    case card::kUioBound: return "0000:00:03.0";
    case card::kUnboundA: return "0000:00:05.0";
    case card::kUnboundB: return "0000:00:0a.0";
    case card::kAcknowledged: return "0000:00:08.0";
    case card::kStorm: return "0000:00:09.0";
    case card::kFailing: return "0000:00:0b.0";
    case card::kRemoved: return "0000:00:0d.0";
    case card::kRefused: return "0000:00:0f.0";
    case card::kNoMasking: return "0000:00:10.0";
    case card::kMasking: return "0000:00:11.0";
    case card::kReadOnly: return "0000:00:12.0";
    case card::kHelped: return "0000:00:13.0";
    case card::kNoReenable: return "0000:00:14.0";
    default: return "";
    }
}
