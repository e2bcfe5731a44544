// Discovery in a fake sysfs tree, and the matching of cards.conf entries to
// the devices found.

#include "card_table.h"
#include "fake_sysfs.h"
#include "lorvan_status.h"
#include "pci_sysfs.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using lorvan::Card;
namespace status = lorvan::status;

// Builds fake sysfs trees, reads them back through ListPciDevices or ReadPciDevice, and checks the
// devices that come out. The matching tests carry the same path further: ParseCardsConf turns text
// into entries, MatchCards joins those entries to the listed devices, and RegisterProblems checks
// the registers named in an entry against the ports of its card. Results are compared by position,
// so the order of devices and cards is itself under test.
TEST(PciSysfs, DevicesComeInAddressOrderWithTheirBarsIrqAndBinding)
{
    FakeSysfs sysfs;
    // Added ahead of 03.0 on purpose: the address order expected below can then only come from the
    // listing, not from the order of the Add calls.
    sysfs.Add({.address = "0000:00:0a.0", .device = 0x0001,
               .bars = {{0xfe000000, 0xfe0000ff, kMemBarFlags}, {0xc100, 0xc13f, kIoBarFlags}},
               .irq = 10, .driver = "e1000"});
    sysfs.Add({.address = "0000:00:03.0", .device = 0x0001, .subsystemVendor = 0x1af4, .subsystemDevice = 0x1100,
               .bars = {{0xc000, 0xc0ff, kIoBarFlags}}, .irq = 11, .uio = 2});
    sysfs.Add({.address = "0000:01:00.0", .device = 0x0002, .irq = 0});

    const auto devices = lorvan::ListPciDevices(sysfs.SysfsRoot());
    // An ASSERT, because the lines below index three elements and would run past the end of a
    // shorter list.
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].address, "0000:00:03.0");
    EXPECT_EQ(devices[1].address, "0000:00:0a.0");
    EXPECT_EQ(devices[2].address, "0000:01:00.0");

    const lorvan::PciDevice& bound = devices[0];
    // No Add call sets a vendor, so 1234 is what FakeSysfs fills in by itself. The cards.conf
    // lines in the matching tests rely on the same value.
    EXPECT_EQ(bound.vendor, 0x1234);
    EXPECT_EQ(bound.device, 0x0001);
    EXPECT_EQ(bound.subsystemVendor, 0x1af4);
    EXPECT_EQ(bound.subsystemDevice, 0x1100);
    EXPECT_TRUE(bound.bars[0].IsIo());
    EXPECT_EQ(bound.bars[0].start, 0xc000u);
    // The end address is inclusive, so the size is 0xc0ff - 0xc000 + 1 = 0x100.
    EXPECT_EQ(bound.bars[0].Size(), 0x100u);
    // Only BAR0 was given for this device; a BAR without a range must not pass for an I/O one.
    EXPECT_FALSE(bound.bars[1].IsIo());
    EXPECT_EQ(bound.irq, 11u);
    EXPECT_EQ(bound.uio, 2u);
    // The Add call names no driver here: giving a uio number is enough for the fake device to
    // appear bound to uio_pci_generic.
    EXPECT_EQ(bound.driver, "uio_pci_generic");

    EXPECT_FALSE(devices[1].bars[0].IsIo());
    EXPECT_TRUE(devices[1].bars[1].IsIo());
    EXPECT_FALSE(devices[1].uio);
    EXPECT_EQ(devices[1].driver, "e1000");
    EXPECT_EQ(devices[2].driver, "");
    EXPECT_EQ(devices[2].irq, 0u);
}

// Lines of a device's sysfs resource file: start, end, flags. Only an I/O
// BAR with ports assigned has any to give; an unassigned one read as
// 0..size-1 would hand out the PIC, the timer and the keyboard controller.
TEST(PciSysfs, OnlyAnAssignedEnabledIoBarAwayFromPortZeroHasPorts)
{
    const struct {
        const char* line;
        // What IsIo() must answer when the line stands for BAR0. In the third row start equals
        // end, which is one port, the last of the I/O space, and not an empty range.
        bool io;
    } cases[] = {
        {"0x000000000000c000 0x000000000000c0ff 0x0000000000040101", true},
        {"0x0000000000000300 0x000000000000031f 0x0000000000000100", true},
        {"0x000000000000ffff 0x000000000000ffff 0x0000000000040101", true},
        {"0x0000000000000000 0x00000000000000ff 0x0000000000040101", false},  // at port 0
        {"0x0000000000000000 0x0000000000000000 0x0000000000000000", false},  // an empty BAR
        {"0x000000000000c000 0x000000000000c0ff 0x0000000020040101", false},  // IORESOURCE_UNSET
        {"0x000000000000c000 0x000000000000c0ff 0x0000000010040101", false},  // IORESOURCE_DISABLED
        {"0x000000000000c0ff 0x000000000000c000 0x0000000000040101", false},  // end before start
        {"0x00000000fe000000 0x00000000fe0000ff 0x0000000000040200", false},  // memory
    };
    FakeSysfs sysfs;
    sysfs.Add({.address = "0000:00:03.0", .device = 0x0001});
    const std::string dir = sysfs.DevicePath("0000:00:03.0").string();
    for (const auto& c : cases) {
        // The temporary stream truncates the file and closes it at the end of the statement, so
        // the line is on file before ReadPciDevice opens it. The file then has this one line, so a
        // resource file without lines for the later BARs must still be read.
        std::ofstream(dir + "/resource") << c.line << "\n";
        const auto device = lorvan::ReadPciDevice(dir, "0000:00:03.0");
        ASSERT_TRUE(device);
        EXPECT_EQ(device->bars[0].IsIo(), c.io) << c.line;
    }
}

TEST(PciSysfs, NoTreeMeansNoDevices)
{
    EXPECT_TRUE(lorvan::ListPciDevices("/nonexistent-sysfs").empty());
}

TEST(CardMatching, EntriesBecomeCardsInFileOrderWithEveryMatchInAddressOrder)
{
    FakeSysfs sysfs;
    // 05.0 is added before 04.0, so cards 0 and 1 show that the matches of one entry are sorted by
    // address.
    sysfs.Add({.address = "0000:00:05.0", .device = 0x0001, .bars = {{0xc200, 0xc2ff, kIoBarFlags}}});
    sysfs.Add({.address = "0000:00:04.0", .device = 0x0001, .bars = {{0xc100, 0xc1ff, kIoBarFlags}}});
    sysfs.Add({.address = "0000:00:06.0", .device = 0x0002,
               .bars = {{0xfe000000, 0xfe000fff, kMemBarFlags}, {0xc300, 0xc307, kIoBarFlags}}});
    sysfs.Add({.address = "0000:00:07.0", .device = 0x0003, .subsystemVendor = 0x1af4, .subsystemDevice = 0x1100,
               .bars = {{0xfe001000, 0xfe001fff, kMemBarFlags}}});

    // Seven lines make eight cards, because the first line matches two devices. A line that
    // matches nothing or does not parse still takes a card number, so a bad line does not shift
    // the numbers of the cards after it. Device 06.0 is matched by two lines and appears as cards
    // 2 and 3.
    const auto conf = lorvan::ParseCardsConf("pci 1234:0001\n"          // cards 0, 1
                                             "pci 1234:0002 id=abc\n"   // 2: the first I/O BAR is BAR1
                                             "pci 1234:0002 bar=0\n"    // 3: BAR0 is memory
                                             "pci 1234:0003\n"          // 4: no I/O BAR at all
                                             "pci 1234:0003 subsystem=1af4:1101\n" // 5: no match
                                             "pci 1234:\n"              // 6: does not parse
                                             "isa 3f8 8 id=3f8\n",      // 7
                                             "c");
    const auto cards = lorvan::MatchCards(conf.entries, lorvan::ListPciDevices(sysfs.SysfsRoot()));
    ASSERT_EQ(cards.size(), 8u);

    struct Expect {
        std::uint32_t entryStatus, id, base, portCount;
        const char* address;
    };
    // Without id= a PCI card's id is the vendor in the high half and the device in the low half:
    // 1234:0001 gives 0x12340001. Cards 3 and 4 keep status 0 and their address although they have
    // no ports, since lacking an I/O BAR is not a failure to match.
    const Expect expected[] = {
        {0, 0x12340001, 0xc100, 0x100, "0000:00:04.0"},
        {0, 0x12340001, 0xc200, 0x100, "0000:00:05.0"},
        {0, 0xabc, 0xc300, 8, "0000:00:06.0"},
        {0, 0x12340002, 0, 0, "0000:00:06.0"},
        {0, 0x12340003, 0, 0, "0000:00:07.0"},
        {status::kNoMatch, 0, 0, 0, ""},
        {status::kBadConfigLine, 0, 0, 0, ""},
        {0, 0x3f8, 0x3f8, 8, ""},
    };
    for (std::size_t i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cards[i].entryStatus, expected[i].entryStatus);
        EXPECT_EQ(cards[i].id, expected[i].id);
        EXPECT_EQ(cards[i].base, expected[i].base);
        EXPECT_EQ(cards[i].portCount, expected[i].portCount);
        EXPECT_EQ(cards[i].device.address, expected[i].address);
    }
    // An empty address alone does not mark an ISA card, since cards 5 and 6 have one too.
    EXPECT_FALSE(cards[7].pci);
}

TEST(CardMatching, RegistersOutsideTheCardsPortsAreNamed)
{
    FakeSysfs sysfs;
    sysfs.Add({.address = "0000:00:04.0", .device = 0x0002, .bars = {{0xc100, 0xc107, kIoBarFlags}}});
    // The BAR c100..c107 gives offsets 0 to 7, and a register must fit with its whole width. w16:6
    // covers 6 and 7 and fits, while w32:5 would need 5 to 8 and does not. On the second line
    // w32:4 covers 4 to 7 and just fits.
    const auto conf = lorvan::ParseCardsConf("pci 1234:0002 data=7,8 ack=w16:6=0,w32:5=0,r8:7\n"
                                             "pci 1234:0002 data=0,7 ack=w32:4=0\n"
                                             "pci 1234:0003 data=100\n",
                                             "cards.conf");
    const auto cards = lorvan::MatchCards(conf.entries, lorvan::ListPciDevices(sysfs.SysfsRoot()));
    ASSERT_EQ(cards.size(), 3u);
    // The number passed in is the card's, counted from 0, while the line number in the message
    // counts from 1. Both problems are expected, data before ack, so the check must not stop at
    // the first.
    EXPECT_EQ(lorvan::RegisterProblems(lorvan::ServedCard(cards[0]), 0, "cards.conf"),
              (std::vector<std::string>{
                  "lorvan: cards.conf line 1: data register 8 (8 bits) lies outside card 0's 8 ports",
                  "lorvan: cards.conf line 1: ack register 5 (32 bits) lies outside card 0's 8 ports"}));
    EXPECT_TRUE(lorvan::RegisterProblems(lorvan::ServedCard(cards[1]), 1, "cards.conf").empty());
    EXPECT_TRUE(lorvan::RegisterProblems(lorvan::ServedCard(cards[2]), 2, "cards.conf").empty()) << "no device: nothing to say";
}

} // namespace
