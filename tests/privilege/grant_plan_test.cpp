// What lorvan-run would open: port ranges, config files and refusals,
// computed from the cards as the library matches them.

#include "grant_plan.h"
#include "port_ranges.h"

#include <gtest/gtest.h>

namespace {

using lorvan::Card;
using lorvan::PortRange;
using lorvan::run::PlanGrants;

// Builds a matched PCI card. The sysfs path follows from the address, and the plan later adds
// "/config" to it. The default irq stands for a device with an interrupt line; pass 0 for one
// without.
Card Pci(const std::string& address, std::uint32_t base, std::uint32_t count, const std::string& driver,
         unsigned irq = 11)
{
    Card card;
    card.pci = true;
    card.base = base;
    card.portCount = count;
    card.device.address = address;
    card.device.path = "/sys/bus/pci/devices/" + address;
    card.device.driver = driver;
    card.device.irq = irq;
    return card;
}

// Leaves the PCI fields at their defaults, so such a card can add ports to a plan but no config
// file.
Card Isa(std::uint32_t base, std::uint32_t count)
{
    Card card;
    card.base = base;
    card.portCount = count;
    return card;
}

TEST(GrantPlan, ConfiguredCardsPortsMergedAndTheirConfigFiles)
{
    // A card with a non-zero entryStatus adds neither ports nor a note; two different codes are
    // tried.
    Card unmatched;
    unmatched.entryStatus = 9;
    Card broken;
    broken.entryStatus = 10;
    const auto plan = PlanGrants({
        Pci("0000:00:04.0", 0xC100, 0x100, "uio_pci_generic"),
        Isa(0x300, 8),
        Pci("0000:00:03.0", 0xC000, 0x100, ""),               // unbound: the bench's
        Pci("0000:00:05.0", 0xC200, 0x20, "uio_pci_generic", 0), // no interrupt line: no config file
        Pci("0000:00:06.0", 0, 0, "uio_pci_generic"),          // no I/O BAR: nothing
        unmatched,
        broken,
        Isa(0x304, 8),                                       // overlaps the first ISA card
        Pci("0000:00:04.0", 0xC100, 0x100, "uio_pci_generic"), // the same device twice: one config file
    }, {}, {});
    // 300h-307h and 304h-30Bh overlap and become 0xC ports from 300h. C000h-C0FFh, C100h-C1FFh and
    // C200h-C21Fh only touch, yet they join into 0x220 ports, and the result is sorted by port.
    EXPECT_EQ(plan.ports, (std::vector<PortRange>{{0x300, 0xC}, {0xC000, 0x220}}));
    // Config files keep the order of the cards, not of the ports, so 04.0 comes before 03.0.
    ASSERT_EQ(plan.configs.size(), 2u);
    EXPECT_EQ(plan.configs[0].address, "0000:00:04.0");
    EXPECT_EQ(plan.configs[0].path, "/sys/bus/pci/devices/0000:00:04.0/config");
    EXPECT_EQ(plan.configs[1].address, "0000:00:03.0");
    EXPECT_TRUE(plan.notes.empty());
}

TEST(GrantPlan, ADeviceThatAnotherDriverHoldsGetsNothingAndIsNamed)
{
    const auto plan = PlanGrants({
        Pci("0000:00:03.0", 0xC000, 0x100, "uio_pci_generic"),
        Isa(0x300, 0x20),
        Pci("0000:00:1f.2", 0xD000, 0x20, "ahci"),
    }, {}, {});
    EXPECT_EQ(plan.ports, (std::vector<PortRange>{{0x300, 0x20}, {0xC000, 0x100}}));
    ASSERT_EQ(plan.configs.size(), 1u);
    EXPECT_EQ(plan.configs[0].address, "0000:00:03.0");
    // Cards are numbered from 0 in the order given, so the third is "card 2". Its refusal leaves
    // the other two granted.
    EXPECT_EQ(plan.notes, (std::vector<std::string>{
                              "card 2 (0000:00:1f.2) is held by the driver ahci: its ports are not granted"}));
}

TEST(PortRanges, TextRoundTripsAndAnythingMalformedClaimsNothing)
{
    const std::vector<PortRange> ranges{{0x3F8, 8}, {0xC000, 0x100}, {0xFFFF, 1}};
    // Both the first port and the count are written in lower-case hex without a prefix: 0x100
    // ports become "100".
    EXPECT_EQ(lorvan::FormatPortRanges(ranges), "3f8:8,c000:100,ffff:1");
    EXPECT_EQ(lorvan::ParsePortRanges("3f8:8,c000:100,ffff:1"), ranges);
    EXPECT_EQ(lorvan::ParsePortRanges("3F8:8"), (std::vector<PortRange>{{0x3F8, 8}}));
    EXPECT_EQ(lorvan::ParsePortRanges(""), std::vector<PortRange>{});
    // One bad part refuses the whole text, even after a good range. Ranges must also end within
    // the 65536 ports: "ffff:2" would reach 10000h, and "0:10001" is one port too long.
    for (const char* bad : {"3f8", "3f8:", ":8", "3f8:0", "10000:1", "ffff:2", "0:10001", "3f8:8,",
                            ",3f8:8", "3f8:8,,c000:1", "-1:8", "3f8:+8", "0x3f8:8", "3f8:8 ", "3f8:8;0:10000"})
        EXPECT_FALSE(lorvan::ParsePortRanges(bad)) << bad;
}

TEST(PortRanges, CoverOnlyAccessesWhollyInsideOneRange)
{
    // Two adjacent ranges, 300h-31Fh and 320h-33Fh. Four ports from 31Ch end exactly at 31Fh and
    // pass; four from 31Eh reach 321h and fail, although each port is in one of the two.
    const std::vector<PortRange> ranges{{0x300, 0x20}, {0x320, 0x20}};
    EXPECT_TRUE(lorvan::RangesCover(ranges, 0x300, 0x20));
    EXPECT_TRUE(lorvan::RangesCover(ranges, 0x31C, 4));
    EXPECT_FALSE(lorvan::RangesCover(ranges, 0x31E, 4)) << "two ranges are not asked for as one";
    EXPECT_FALSE(lorvan::RangesCover(ranges, 0x2FF, 1));
    EXPECT_FALSE(lorvan::RangesCover(ranges, 0x33F, 2));
    EXPECT_FALSE(lorvan::RangesCover({}, 0x300, 1));
}

} // namespace
