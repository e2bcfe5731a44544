// Which ports lorvan-run holds back from every card: the PC's fixed ports,
// what world-readable sysfs shows (PNP devices, registered serial lines,
// PCI devices another driver holds), and the plan that refuses a card on them.

#include "fake_sysfs.h"
#include "grant_plan.h"
#include "held_ports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using lorvan::HeldRange;
using lorvan::PortRange;

// Creates the missing parent directories, so a test can build a sysfs tree from file paths alone.
void Put(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

TEST(HeldPorts, PnpResourcesGiveTheirIoRangesButNoWindowOrDisabledOne)
{
    // Both ends of an io line are included, so 0x2f8-0x2ff is 8 ports. In the row with bad lines,
    // 0xfff0-0x1000f is cut at FFFFh to 0x10 ports; the range above the port space, the reversed
    // one, the one without an end and the non-numeric one are dropped.
    const struct {
        const char* resources;
        std::vector<PortRange> ranges;
    } cases[] = {
        {"state = active\nio 0x2f8-0x2ff\nirq 3\n", {{0x2F8, 8}}},
        {"state = active\nio 0x60-0x60\nio 0x64-0x64\nirq 1\n", {{0x60, 1}, {0x64, 1}}},
        {"io 0x3f2-0x3f5\nio 0x3f7-0x3f7\nirq 6\ndma 2\n", {{0x3F2, 4}, {0x3F7, 1}}},
        {"io 0x0-0xcf7 window\nio 0xd00-0xffff window\nmem 0xa0000-0xbffff window\n", {}},
        {"io disabled\nmem 0xfed00000-0xfed003ff\nirq 8\n", {}},
        {"io 0xfff0-0x1000f\nio 0x20000-0x2ffff\nio 0x10-0x0f\nio 0x10\nio x-y\n", {{0xFFF0, 0x10}}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lorvan::PnpIoRanges(c.resources), c.ranges) << c.resources;
}

TEST(HeldPorts, SysfsGivesEveryPnpDeviceWithOrWithoutDriverAndTheRegisteredSerialLines)
{
    FakeSysfs sysfs;
    const fs::path sys = sysfs.SysfsRoot();
    const fs::path pnp = sys / "bus/pnp/devices";
    Put(pnp / "00:04/id", "PNP0501\n");
    Put(pnp / "00:04/resources", "state = active\nio 0x2f8-0x2ff\nirq 3\n");
    fs::create_directories(sys / "bus/pnp/drivers/serial");
    // The driver is a link, as in real sysfs, and the last part of its target gives the name
    // "serial" expected in the holder text.
    fs::create_symlink(sys / "bus/pnp/drivers/serial", pnp / "00:04/driver");
    Put(pnp / "00:03/id", "PNP0400\n"); // a parallel port whose driver is not loaded yet
    Put(pnp / "00:03/resources", "state = active\nio 0x378-0x37f\nirq 7\n");
    const fs::path tty = sys / "class/tty";
    Put(tty / "ttyS0/port", "0x3F8\n");
    Put(tty / "ttyS0/type", "4\n");
    Put(tty / "ttyS3/port", "0x2E8\n"); // a line set up where no UART answered
    Put(tty / "ttyS3/type", "0\n");
    Put(tty / "ttyS4/port", "0x0\n"); // a UART in memory space
    Put(tty / "ttyS4/type", "4\n");
    Put(tty / "ttyS5/port", "0x3E8\n"); // type unreadable: taken as a UART
    // It lacks a type just as ttyS5 does, yet must not be held: the ttyS name makes the
    // difference.
    Put(tty / "tty1/port", "0x100\n");

    auto held = lorvan::SysfsHeldRanges(sysfs.SysfsRoot());
    // Sorted by first port so that the checks do not depend on the order in which the directories
    // are read.
    std::sort(held.begin(), held.end(), [](const HeldRange& a, const HeldRange& b) { return a.ports.first < b.ports.first; });
    // Two PNP devices and two of the five tty entries: ttyS3 has type 0, ttyS4 has port 0 and tty1
    // is no ttyS line.
    ASSERT_EQ(held.size(), 4u);
    EXPECT_EQ(held[0].ports, (PortRange{0x2F8, 8}));
    EXPECT_EQ(held[0].holder, "the PNP device 00:04 (PNP0501, driver serial)");
    EXPECT_EQ(held[1].ports, (PortRange{0x378, 8}));
    EXPECT_EQ(held[1].holder, "the PNP device 00:03 (PNP0400, no driver yet)");
    // The port file gives just the first port; a serial line is taken to span 8, here 3E8h-3EFh.
    EXPECT_EQ(held[2].ports, (PortRange{0x3E8, 8}));
    EXPECT_EQ(held[2].holder, "the serial line ttyS5");
    EXPECT_EQ(held[3].ports, (PortRange{0x3F8, 8}));
    EXPECT_EQ(held[3].holder, "the serial line ttyS0");

    EXPECT_TRUE(lorvan::SysfsHeldRanges("/nonexistent-sysfs").empty());
}

lorvan::Card Isa(std::uint32_t base, std::uint32_t count)
{
    lorvan::Card card;
    card.base = base;
    card.portCount = count;
    return card;
}

TEST(HeldPorts, AnIsaLineOnThePcsFixedPortsOrOnAHeldRangeIsRefusedAFreeOneGranted)
{
    const std::vector<HeldRange> sysfs{{{0x2F8, 8}, "the PNP device 00:04 (PNP0501, driver serial)"}};
    // The fixed ranges need no sysfs. One PNP range is added to them, so the table below tests
    // both kinds through the same list.
    std::vector<HeldRange> held = lorvan::FixedLegacyRanges();
    held.insert(held.end(), sysfs.begin(), sysfs.end());
    // Many rows sit on an edge: 100h is free while FFh is held, and F0h with 20h ports is refused
    // because it starts in held ports, though it ends in free ones. Touching is no overlap: 1F8h
    // follows directly on the held 1F0h-1F7h.
    const struct {
        std::uint32_t base, count;
        bool granted;
    } cases[] = {
        {0x300, 0x20, true},  {0x100, 1, true},   {0x280, 0x20, true}, {0x3E0, 8, true},  {0xD00, 0x100, true},
        {0xFFFF, 1, true},    {0x1F8, 8, true},   {0x3E0, 0x10, true},
        {0x70, 2, false},     {0x0, 1, false},    {0xFF, 1, false},    {0xF0, 0x20, false}, {0x60, 8, false},
        {0x80, 1, false},     {0x92, 1, false},   {0x20, 2, false},    {0xA0, 2, false},  {0x1F0, 8, false},
        {0x170, 8, false},    {0x376, 1, false},  {0x3F6, 1, false},   {0x3C0, 0x20, false}, {0x4D0, 2, false},
        {0xCF8, 4, false},    {0xCF9, 1, false},  {0xCFC, 4, false},   {0xCF0, 0x10, false}, {0x2F0, 0x10, false},
        {0x2FF, 1, false},    {0x0, 0x10000, false},
    };
    for (const auto& c : cases) {
        // One card per plan, so a row ends in either one port range and no note, or no range and
        // one note.
        const auto plan = lorvan::run::PlanGrants({Isa(c.base, c.count)}, held, {});
        SCOPED_TRACE(testing::Message() << std::hex << c.base << " " << c.count);
        EXPECT_EQ(plan.ports.size(), c.granted ? 1u : 0u);
        EXPECT_EQ(plan.notes.size(), c.granted ? 0u : 1u);
    }

    const auto plan = lorvan::run::PlanGrants({Isa(0x300, 0x20), Isa(0x70, 2), Isa(0x2f8, 8)}, held, {});
    EXPECT_EQ(plan.ports, (std::vector<PortRange>{{0x300, 0x20}}));
    // A note names the card by its own base and count, in hex, but gives the holder's full range:
    // the card asks for 70h and 71h, the note says 70h-7Fh.
    EXPECT_EQ(plan.notes,
              (std::vector<std::string>{
                  "card 1 (isa 70 2) overlaps the RTC and CMOS (and the NMI mask) at 70h-7Fh: its ports are not granted",
                  "card 2 (isa 2f8 8) overlaps the PNP device 00:04 (PNP0501, driver serial) at 2F8h-2FFh: its ports "
                  "are not granted"}));
}

TEST(HeldPorts, APciDevicesIoBarsAreHeldOnlyWhileADriverOtherThanUioHoldsIt)
{
    FakeSysfs sysfs;
    // The all-zero entries are unused BARs and keep the last range at its place as the fifth. The
    // BAR at 3F6h lies on a fixed range as well, which the order check below relies on.
    sysfs.Add({.address = "0000:00:01.1", .device = 0x7010,
               .bars = {{0x1f0, 0x1f7, kIoBarFlags}, {0x3f6, 0x3f6, kIoBarFlags}, {0, 0, 0}, {0, 0, 0},
                        {0xc340, 0xc34f, kIoBarFlags}},
               .driver = "ata_piix"});
    sysfs.Add({.address = "0000:00:02.0", .device = 0x8139, .bars = {{0xc000, 0xc0ff, kIoBarFlags}}, .uio = 0});
    sysfs.Add({.address = "0000:00:05.0", .device = 0x2000, .bars = {{0xc200, 0xc2ff, kIoBarFlags}}});
    // The memory BAR comes first and must be passed over, since its addresses are no ports; the
    // I/O BAR after it is held.
    sysfs.Add({.address = "0000:00:06.0", .device = 0x10d3,
               .bars = {{0xfe000000, 0xfe01ffff, kMemBarFlags}, {0xc400, 0xc41f, kIoBarFlags}}, .driver = "e1000e"});

    const auto held = lorvan::run::HeldRanges(sysfs.SysfsRoot(), lorvan::ListPciDevices(sysfs.SysfsRoot()));
    // Looks up a single port and returns the holder's text, or an empty string when FirstOverlap
    // finds nothing and gives null.
    const auto holder = [&](std::uint32_t port) -> std::string {
        const HeldRange* h = lorvan::FirstOverlap(held, {port, 1});
        return h ? h->holder : "";
    };
    EXPECT_EQ(holder(0xC340), "the PCI device 0000:00:01.1 (driver ata_piix)");
    // C41Fh is the last port of the BAR, so this also checks that the end address is included.
    EXPECT_EQ(holder(0xC41F), "the PCI device 0000:00:06.0 (driver e1000e)");
    EXPECT_EQ(holder(0x3F6), "the floppy controller and the primary IDE channel's control port")
        << "the fixed ranges come first";
    EXPECT_EQ(holder(0xC000), "") << "on uio_pci_generic: the bench's";
    EXPECT_EQ(holder(0xC200), "") << "no driver: the bench's";
    EXPECT_EQ(holder(0x300), "");
}

} // namespace
