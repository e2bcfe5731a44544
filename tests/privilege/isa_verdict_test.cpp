// Root's record of the ports /proc/ioports showed held: written and read
// back, refused whole when any line is not the writer's, read only under
// cards.conf's trust rules, and the isa lines held to it (none granted
// without it); PCI lines go by sysfs alone.

#include "grant_plan.h"
#include "held_record.h"
#include "isa_verdict.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using lorvan::HeldRange;
using lorvan::PortRange;

// The newline is part of the constant, so tests append record lines straight to it, and cutting
// its last character gives a header line that does not end.
const std::string kHeader = std::string(lorvan::kHeldRecordHeader) + "\n";

// Leaves pci at its default, which PlanGrants takes as an ISA line: Isa(0x600, 8) is named "isa
// 600 8" in its notes.
lorvan::Card Isa(std::uint32_t base, std::uint32_t count)
{
    lorvan::Card card;
    card.base = base;
    card.portCount = count;
    return card;
}

TEST(HeldRecord, WhatTheWriterWritesReadsBackNamesMadePrintableAndShort)
{
    // Each range is a first port and a count, while the record's text gives both ends: 0x510 with
    // 12 ports becomes 0510-051b, and the single port 0xFFFF becomes ffff-ffff.
    const std::vector<HeldRange> held{
        {{0x600, 4}, "ACPI PM1a_EVT_BLK"}, {{0x510, 12}, "QEMU0002:00"}, {{0xFFFF, 1}, "last"},
        {{0x300, 1}, "tab\there\x7f\xc3\xa9"}, {{0x310, 1}, std::string(100, 'x')}, {{0x320, 1}, ""},
    };
    const std::string text = lorvan::FormatHeldRecord(held);
    EXPECT_EQ(text, kHeader + "0600-0603 ACPI PM1a_EVT_BLK\n0510-051b QEMU0002:00\nffff-ffff last\n"
                              "0300-0300 tab?here???\n0310-0310 " + std::string(lorvan::kMaxHolderName, 'x') +
                              "\n0320-0320 ?\n");
    const auto record = lorvan::ParseHeldRecord(text);
    ASSERT_EQ(record.error, "");
    ASSERT_EQ(record.held.size(), held.size());
    EXPECT_EQ(record.held[0].ports, (PortRange{0x600, 4}));
    EXPECT_EQ(record.held[0].holder, "ACPI PM1a_EVT_BLK");
    EXPECT_EQ(record.held[2].ports, (PortRange{0xFFFF, 1}));
    EXPECT_EQ(record.held[3].holder, "tab?here???");
    // A header alone is a valid record of no held ports, unlike an empty text, which the next test
    // sees refused.
    EXPECT_EQ(lorvan::ParseHeldRecord(kHeader).held.size(), 0u);
    EXPECT_EQ(lorvan::ParseHeldRecord(kHeader).error, "");
}

TEST(HeldRecord, AnyLineTheWriterWouldNotWriteRefusesTheWholeRecord)
{
    const struct {
        std::string text, error;
    } cases[] = {
        {"", "line 1 is not the record's header"},
        {"0600-0603 ACPI\n", "line 1 is not the record's header"},
        {kHeader.substr(0, kHeader.size() - 1), "line 1 does not end"},
        {kHeader + "0600-0603 ACPI", "line 2 does not end"}, // cut short
        {kHeader + "0600-0603 ACPI\n\n", "line 3 is not FIRST-LAST NAME"},
        {kHeader + "0600-0603\n", "line 2 is not FIRST-LAST NAME"},
        {kHeader + "0600-0603 \n", "line 2 is not FIRST-LAST NAME"},
        {kHeader + "0603-0600 inverted\n", "line 2 is not FIRST-LAST NAME"},
        {kHeader + "10000-10000 outside\n", "line 2 is not FIRST-LAST NAME"},
        {kHeader + "0x60-0x63 prefixed\n", "line 2 is not FIRST-LAST NAME"},
        {kHeader + "-60-63 signed\n", "line 2 is not FIRST-LAST NAME"},
        {kHeader + "0060 0063 no-dash\n", "line 2 is not FIRST-LAST NAME"},
        {kHeader + "0060-0063 name\r\n", "line 2 is not FIRST-LAST NAME"},
        {kHeader + "0060-0063 esc\x1b[2J\n", "line 2 is not FIRST-LAST NAME"},
        {kHeader + "0060-0063 " + std::string(lorvan::kMaxHolderName + 1, 'x') + "\n",
         "line 2 is not FIRST-LAST NAME"},
        {kHeader + "0060-0063 ok\n" + kHeader, "line 3 is not FIRST-LAST NAME"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto record = lorvan::ParseHeldRecord(c.text);
        EXPECT_EQ(record.error, c.error);
        EXPECT_TRUE(record.held.empty());
    }
}

TEST(IsaVerdict, IsaLinesOnARecordedRangeAreRefusedByNamePciLinesGoBySysfs)
{
    lorvan::Card pci;
    pci.pci = true;
    pci.base = 0x600; // not a real BAR there: shows the record does not apply to PCI lines
    pci.portCount = 0x40;
    pci.device.address = "0000:00:03.0";
    pci.device.driver = "uio_pci_generic";
    // An empty second member means that the record was read, so ISA lines are judged by the ranges
    // in the first.
    const lorvan::run::IsaVerdict verdict{{{{0x600, 4}, "ACPI PM1a_EVT_BLK (in held-ports)"}}, ""};
    // Isa(0x5FC, 4) ends at 5FFh, just below the held range, and is granted. It touches the PCI
    // card's 600h-63Fh, so the two come out as one range of 4 + 0x40 = 0x44 ports.
    const auto plan = lorvan::run::PlanGrants({Isa(0x300, 0x20), Isa(0x600, 8), Isa(0x5FC, 4), pci}, {}, verdict);
    EXPECT_EQ(plan.ports, (std::vector<PortRange>{{0x300, 0x20}, {0x5FC, 0x44}}));
    EXPECT_EQ(plan.notes, (std::vector<std::string>{"card 1 (isa 600 8) overlaps ACPI PM1a_EVT_BLK (in held-ports) "
                                                    "at 600h-603h: its ports are not granted"}));
}

// The PCI card between the two ISA lines shows that a missing record does not stop its grant, and
// that notes number cards by their place in the whole list, from 0.
TEST(IsaVerdict, WithoutARecordNoIsaLineIsGrantedEachNamedOnceWithWhatToDo)
{
    lorvan::Card pci;
    pci.pci = true;
    pci.base = 0xC000;
    pci.portCount = 0x100;
    pci.device.address = "0000:00:03.0";
    // With a reason in the second member, the empty list does not mean that no ports are held;
    // PlanGrants quotes the reason word for word.
    const lorvan::run::IsaVerdict verdict{{}, "cannot read held-ports: No such file or directory (run --check)"};
    const auto plan = lorvan::run::PlanGrants({Isa(0x300, 0x20), pci, Isa(0x70, 2)},
                                              lorvan::FixedLegacyRanges(), verdict);
    EXPECT_EQ(plan.ports, (std::vector<PortRange>{{0xC000, 0x100}}));
    // Card 2 fails on two counts but gets one note, and the fixed legacy range wins over the
    // missing record. The ports quoted are those of the whole blocking range, 70h-7Fh, not just
    // the card's own 70h-71h.
    EXPECT_EQ(plan.notes,
              (std::vector<std::string>{
                  "card 0 (isa 300 20) is not granted: cannot read held-ports: No such file or directory (run --check)",
                  "card 2 (isa 70 2) overlaps the RTC and CMOS (and the NMI mask) at 70h-7Fh: its ports are not "
                  "granted"}));
}

// Files owned by root: skipped unless the tests run as root, like trusted_conf_test.
class IsaVerdictFile : public testing::Test {
protected:
    // A skip returns from here before dir_ is set, and the test body does not run.
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs files owned by root";
        // A writable array, because mkdtemp puts the real name in place of the X's.
        char name[] = "/tmp/lorvan-verdict-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
        chmod(dir_.c_str(), 0755);
        file_ = dir_ + "/held-ports";
    }
    void TearDown() override
    {
        // dir_ is still empty after a skip or a failed mkdtemp, and TearDown runs in both cases.
        if (!dir_.empty())
            fs::remove_all(dir_);
    }
    // A failed ASSERT in here ends this helper but not the test that called it.
    void Write(const std::string& text, mode_t mode, uid_t owner = 0)
    {
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before its mode and owner change. The chmod sets the exact mode, whatever the umask or
        // an earlier call left.
        std::ofstream(file_) << text;
        ASSERT_EQ(chmod(file_.c_str(), mode), 0);
        ASSERT_EQ(chown(file_.c_str(), owner, 0), 0);
    }
    std::string dir_, file_;
};

TEST_F(IsaVerdictFile, RootsOwnRecordIsTakenAnyOtherLeavesNoIsaLineGranted)
{
    const std::string record = kHeader + "0600-0603 ACPI PM1a_EVT_BLK\n";
    Write(record, 0644);
    auto verdict = lorvan::run::ReadIsaVerdict(file_);
    EXPECT_EQ(verdict.missing, "");
    ASSERT_EQ(verdict.held.size(), 1u);
    // The holder gains the file's path, so that a note refusing a card also says where the claim
    // is recorded.
    EXPECT_EQ(verdict.held[0].holder, "ACPI PM1a_EVT_BLK (in " + file_ + ")");

    const std::string remedy = " (root records which ports the kernel holds with: sudo lorvan-udev-rules --check)";
    const struct {
        const char* what;
        std::string text;
        mode_t mode;
        uid_t owner;
        std::string missing;
    } cases[] = {
        {"owned by a member", record, 0644, 1000, file_ + " is owned by uid 1000, not root"},
        {"group-writable", record, 0664, 0, file_ + " is writable by group or others"},
        {"world-writable", record, 0646, 0, file_ + " is writable by group or others"},
        {"not the writer's", kHeader + "junk\n", 0644, 0, file_ + " line 2 is not FIRST-LAST NAME"},
    };
    // The first three cases reuse the text accepted above and change just the owner or the mode,
    // so the refusal can come from nothing else.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.text, c.mode, c.owner);
        verdict = lorvan::run::ReadIsaVerdict(file_);
        EXPECT_EQ(verdict.missing, c.missing + remedy);
        EXPECT_TRUE(verdict.held.empty());
    }
    fs::remove(file_);
    EXPECT_EQ(lorvan::run::ReadIsaVerdict(file_).missing,
              "cannot read " + file_ + ": No such file or directory" + remedy);
    // The name is free again after the remove above. The link is refused as a link, whatever it
    // points to.
    fs::create_symlink("/etc/passwd", file_);
    EXPECT_EQ(lorvan::run::ReadIsaVerdict(file_).missing, file_ + " is a symbolic link" + remedy);
}

} // namespace
