// lorvan-udev-rules --check: which /proc/ioports entries count as held, and
// the lines that name the cards on them, from a QEMU PC's own file.

#include "card_match.h"
#include "cards_conf.h"
#include "ioports_check.h"

#include <gtest/gtest.h>

namespace {

// As root reads it in the rig's guest (6.1), shortened.
constexpr const char* kGuestIoports = "0000-0cf7 : PCI Bus 0000:00\n"
                                      "  0000-001f : dma1\n"
                                      "  0070-0077 : rtc0\n"
                                      "  01f0-01f7 : 0000:00:01.1\n"
                                      "  02f8-02ff : serial\n"
                                      "  03f8-03ff : serial\n"
                                      "  0510-051b : QEMU0002:00\n"
                                      "  0600-063f : 0000:00:01.3\n"
                                      "    0600-0603 : ACPI PM1a_EVT_BLK\n"
                                      "    0604-0605 : ACPI PM1a_CNT_BLK\n"
                                      "0cf8-0cff : PCI conf1\n"
                                      "0d00-ffff : PCI Bus 0000:00\n"
                                      "  c000-c0ff : 0000:00:02.0\n"
                                      "  c100-c1ff : 0000:00:03.0\n"
                                      "    c100-c1ff : ne2k-pci\n"
                                      "  c200-c2ff : 0000:00:04.0\n"
                                      "    c200-c2ff : uio_pci_generic\n";

// The rule pinned here is that an entry counts as held by what its name says. Names that are only
// a PCI address or a PCI Bus window do not count, nor does uio_pci_generic, while nested entries
// are judged on their own. So C180h lies in both the bare BAR C100h-C1FFh and the ne2k-pci region
// of the same range, and only the driver is reported.
TEST(IoportsCheck, ACardOnAnEntrySomethingHoldsIsNamedWithEveryHolderBusWindowsAndBareBarsAreNot)
{
    const auto held = lorvan::udev::HeldIoports(kGuestIoports);
    ASSERT_TRUE(held);
    // The second field is the first port and the third the number of ports, both in hex. Card 4
    // thus covers 2FCh to 2FCh + 100h - 1 = 3FBh, which takes in the end of one serial range and
    // the start of the other.
    const auto conf = lorvan::ParseCardsConf("isa 300 20\n"   // 0: free
                                             "isa 3f8 8\n"    // 1: serial
                                             "isa 600 8\n"    // 2: ACPI, twice
                                             "isa 1f0 8\n"    // 3: a BAR that no driver requested
                                             "isa 2fc 100\n"  // 4: both serial lines
                                             "isa c000 100\n" // 5: a bare BAR
                                             "isa c180 10\n"  // 6: a driver's region inside a BAR
                                             "isa cfc 4\n"    // 7: the kernel's PCI access
                                             "isa d00 10\n"   // 8: a bus window
                                             "isa c200 10\n", // 9: a bench card's region, uio_pci_generic's
                                             "cards.conf");
    EXPECT_EQ(lorvan::udev::CheckCards(lorvan::MatchCards(conf.entries, {}), *held, "cards.conf"),
              (std::vector<std::string>{
                  "cards.conf line 2: card 1 (3F8h-3FFh) overlaps 3F8h-3FFh serial",
                  "cards.conf line 3: card 2 (600h-607h) overlaps 600h-603h ACPI PM1a_EVT_BLK, 604h-605h ACPI "
                  "PM1a_CNT_BLK",
                  "cards.conf line 5: card 4 (2FCh-3FBh) overlaps 2F8h-2FFh serial, 3F8h-3FFh serial",
                  "cards.conf line 7: card 6 (C180h-C18Fh) overlaps C100h-C1FFh ne2k-pci",
                  "cards.conf line 8: card 7 (CFCh-CFFh) overlaps CF8h-CFFh PCI conf1",
              }));
}

TEST(IoportsCheck, AddressesHiddenFromANonRootReaderGiveNothingToCheckAgainst)
{
    // The kernel shows an unprivileged reader zeros for every range. Taken literally they would
    // cover port 0 alone and make each card here look free, so the result is empty rather than a
    // list without conflicts.
    EXPECT_FALSE(lorvan::udev::HeldIoports("0000-0000 : PCI Bus 0000:00\n  0000-0000 : dma1\n  0000-0000 : serial\n"));
    EXPECT_FALSE(lorvan::udev::HeldIoports(""));
    // A malformed line is dropped by itself: no range, no end, a digit that is not hex, or an end
    // below its start. One usable line is enough for a result.
    const auto odd = lorvan::udev::HeldIoports("0010-0017 : one\nnot a line\n0020- : cut\n00z0-0021 : bad\n"
                                               "0040-0030 : inverted\n");
    ASSERT_TRUE(odd);
    ASSERT_EQ(odd->size(), 1u);
    EXPECT_EQ((*odd)[0].holder, "one");
}

} // namespace
