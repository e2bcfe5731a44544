// cards.conf: lines in, card entries and one-line messages out.

#include "cards_conf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using lorvan::CardEntry;
using lorvan::CardsConf;
using lorvan::ParseCardsConf;
using lorvan::RegisterOp;

// The sample mixes a comment line, a blank line, a trailing comment and a leading tab, none of
// which may yield an entry or a message.
TEST(CardsConf, TheDocumentedExampleParses)
{
    const CardsConf conf = ParseCardsConf(
        "# PCI cards\n"
        "pci 10ec:8139 bar=0 data=3e,3f,5e ack=w32:54=0,w16:3c=0,w16:3e=4000\n"
        "\n"
        "pci 10ec:8029 id=8029 ack=w8:07=40   # trailing comment\n"
        "\tpci 1b36:0002 subsystem=1af4:1100 ack=r8:02,w8:01=0\n"
        "isa 3f8 8 id=3f8\n",
        "cards.conf");
    EXPECT_TRUE(conf.messages.empty());
    ASSERT_EQ(conf.entries.size(), 4u);

    const CardEntry& rtl = conf.entries[0];
    EXPECT_EQ(rtl.kind, CardEntry::Kind::Pci);
    EXPECT_EQ(rtl.line, 2);
    EXPECT_EQ(rtl.vendor, 0x10ec);
    EXPECT_EQ(rtl.device, 0x8139);
    EXPECT_EQ(rtl.bar, 0u);
    // An option that is not given stays unset, which differs from the bar=0 given above.
    EXPECT_FALSE(rtl.id);
    EXPECT_EQ(rtl.dataOffsets, (std::vector<std::uint32_t>{0x3e, 0x3f, 0x5e}));
    // The fields are write flag, width in bytes, offset and value, so w16:3e=4000 becomes {true,
    // 2, 0x3e, 0x4000}.
    EXPECT_EQ(rtl.ack, (std::vector<RegisterOp>{{true, 4, 0x54, 0}, {true, 2, 0x3c, 0}, {true, 2, 0x3e, 0x4000}}));

    EXPECT_EQ(conf.entries[1].line, 4);
    EXPECT_EQ(conf.entries[1].id, 0x8029u);
    EXPECT_FALSE(conf.entries[1].bar);

    const CardEntry& serial = conf.entries[2];
    EXPECT_TRUE(serial.matchSubsystem);
    EXPECT_EQ(serial.subsystemVendor, 0x1af4);
    EXPECT_EQ(serial.subsystemDevice, 0x1100);
    // The operations keep the order of the line, as the read comes before the write. A read
    // carries the value 0.
    EXPECT_EQ(serial.ack, (std::vector<RegisterOp>{{false, 1, 0x02, 0}, {true, 1, 0x01, 0}}));

    const CardEntry& isa = conf.entries[3];
    EXPECT_EQ(isa.kind, CardEntry::Kind::Isa);
    EXPECT_EQ(isa.base, 0x3f8u);
    EXPECT_EQ(isa.portCount, 8u);
    EXPECT_EQ(isa.id, 0x3f8u);
}

// A bad line still takes up an entry, of kind Invalid, so the cards after it keep their numbers.
// It yields exactly one message.
TEST(CardsConf, BadLinesKeepTheirCardNumberAndSayWhatIsWrong)
{
    struct Case {
        const char* line;
        const char* message; // expected after "lorvan: cards.conf line 2: "
    };
    // All numbers are hex. The value 100 is above ff for an 8-bit write, and fff0 + 20 ends at
    // 10010, past the 10000 ports there are. A PCI id of five digits is reported as above ffff,
    // but an id of nine digits as not a hex number.
    const Case cases[] = {
        {"usb 1234:5678", "unknown card kind \"usb\" (pci or isa)"},
        {"pci", "pci needs VENDOR:DEVICE"},
        {"pci 10ec", "PCI id \"10ec\" is not VENDOR:DEVICE"},
        {"pci 0x10ec:8139", "PCI id \"0x10ec\" is not a hex number"},
        {"pci 10ec:18139", "PCI id \"18139\" is above ffff"},
        {"pci 10ec:8139 bar=6", "bar \"6\" is above 5"},
        {"pci 10ec:8139 id=-1", "id \"-1\" is not a hex number"},
        {"pci 10ec:8139 id=100000000", "id \"100000000\" is not a hex number"},
        {"pci 10ec:8139 data=1,2,3,4", "data lists more than 3 registers"},
        {"pci 10ec:8139 data=1,,3", "data offset \"\" is not a hex number"},
        {"pci 10ec:8139 ack=w8:07", "ack operation \"w8:07\" writes no value"},
        {"pci 10ec:8139 ack=r8:02=1", "ack operation \"r8:02=1\" is a read and takes no value"},
        {"pci 10ec:8139 ack=w24:0=1", "ack operation \"w24:0=1\" has a width other than 8, 16 or 32"},
        {"pci 10ec:8139 ack=w8:07=100", "ack value \"100\" is above ff"},
        {"pci 10ec:8139 ack=x8:07=1", "ack operation \"x8:07=1\" is not wW:OFFSET=VALUE or rW:OFFSET"},
        {"pci 10ec:8139 irq=5", "unknown option \"irq\""},
        {"pci 10ec:8139 fast", "unexpected \"fast\" (options are KEY=VALUE)"},
        {"pci 10ec:8139 id=1 id=2", "\"id\" is given twice"},
        {"isa 300", "isa needs BASE and COUNT"},
        {"isa 300 0", "ports 300 + 0 do not fit in the I/O space (0-FFFF)"},
        {"isa fff0 20", "ports fff0 + 20 do not fit in the I/O space (0-FFFF)"},
        {"isa 300 20 bar=1", "unknown option \"bar\" for an isa card"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The bad line goes between two good ones, which shows that parsing goes on after it and
        // that the last card is still entry 2.
        const CardsConf conf = ParseCardsConf(std::string("isa 300 20\n") + c.line + "\nisa 320 20\n", "cards.conf");
        // Stops the test here on a wrong count, since the checks below index the entries.
        ASSERT_EQ(conf.entries.size(), 3u);
        EXPECT_EQ(conf.entries[0].kind, CardEntry::Kind::Isa);
        EXPECT_EQ(conf.entries[1].kind, CardEntry::Kind::Invalid);
        EXPECT_EQ(conf.entries[1].line, 2);
        EXPECT_EQ(conf.entries[2].base, 0x320u);
        ASSERT_EQ(conf.messages.size(), 1u);
        EXPECT_EQ(conf.messages[0], std::string("lorvan: cards.conf line 2: ") + c.message);
    }
}

// Values right at the limits: ffff + 1 and 0 + 10000 both end exactly at 10000 and still fit.
// Upper-case digits, a CRLF line end and ids shorter than four digits are accepted too.
TEST(CardsConf, LimitsThatStillParse)
{
    const CardsConf conf = ParseCardsConf(
        "isa ffff 1\nisa 0 10000\npci FFFF:ffff id=FFFFFFFF ack=w32:ffff=ffffffff,r16:0\r\npci 1:2\n",
        "c");
    // The streamed part is evaluated when the check fails, so messages[0] is not touched while the
    // list is empty.
    EXPECT_TRUE(conf.messages.empty()) << conf.messages[0];
    ASSERT_EQ(conf.entries.size(), 4u);
    // The whole I/O space is 0x10000 ports, one more than 16 bits can hold.
    EXPECT_EQ(conf.entries[1].portCount, 0x10000u);
    EXPECT_EQ(conf.entries[2].id, 0xFFFFFFFFu);
    EXPECT_EQ(conf.entries[2].ack[0].value, 0xFFFFFFFFu);
    EXPECT_EQ(conf.entries[3].vendor, 1);
}

// Both cases give no entries and one message naming the path; for the missing file it also shows a
// sample card line.
TEST(CardsConf, MissingOrEmptyFileGivesNoCardsAndAHintWhereItGoes)
{
    const std::string missing = testing::TempDir() + "/no-such-cards.conf";
    const CardsConf none = lorvan::LoadCardsConf(missing);
    EXPECT_TRUE(none.entries.empty());
    ASSERT_EQ(none.messages.size(), 1u);
    EXPECT_NE(none.messages[0].find(missing + " does not exist"), std::string::npos) << none.messages[0];
    EXPECT_NE(none.messages[0].find("pci 10ec:8139"), std::string::npos);

    const std::string empty = testing::TempDir() + "/comments-only-cards.conf";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // it is loaded.
    std::ofstream(empty) << "# nothing yet\n\n";
    const CardsConf nothing = lorvan::LoadCardsConf(empty);
    EXPECT_TRUE(nothing.entries.empty());
    ASSERT_EQ(nothing.messages.size(), 1u);
    EXPECT_NE(nothing.messages[0].find(empty + " lists none"), std::string::npos) << nothing.messages[0];
}

} // namespace
