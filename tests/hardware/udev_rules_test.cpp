// lorvan-udev-rules: cards.conf and the devices present in, rules and
// one-line refusals out. What reaches a rule is only ever a validated id,
// address or group name.

#include "udev_rules.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace {

using lorvan::PciDevice;
using lorvan::udev::WriteRules;

// Builds a device without any sysfs tree. The uio field is left alone, so in these tests the
// driver name is what tells a device on UIO from one held elsewhere. The subsystem ids are the
// same for each device, so a subsystem filter of 1af4:1100 cannot tell them apart.
PciDevice Device(const std::string& address, std::uint16_t vendor, std::uint16_t device, const std::string& driver)
{
    PciDevice d;
    d.address = address;
    d.path = "/sys/bus/pci/devices/" + address;
    d.vendor = vendor;
    d.device = device;
    d.subsystemVendor = 0x1af4;
    d.subsystemDevice = 0x1100;
    d.bars[0] = {0xC000, 0xC0FF, 0x40101};
    d.irq = 11;
    d.driver = driver;
    return d;
}

// Collects the rule lines for one device, in output order, which lets the tests check rules by
// index.
std::vector<std::string> RulesFor(const std::string& text, const std::string& address)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // The address is searched for with its quotes, so only a rule value that is exactly this
    // address counts. The search also runs before line[0] is read, so an empty line is never
    // indexed.
    for (std::string line; std::getline(in, line);)
        if (line.find("\"" + address + "\"") != std::string::npos && line[0] != '#')
            lines.push_back(line);
    return lines;
}

// The last two devices share vendor and device ids, so a rule keyed on ids alone would hit both.
// That is why the address has to be in the rule.
const std::vector<PciDevice> kDevices = {
    Device("0000:00:02.0", 0x10ec, 0x8139, ""),                // unbound
    Device("0000:00:03.0", 0x10ec, 0x8168, "r8169"),           // the machine's network card
    Device("0000:00:04.0", 0x1b36, 0x0002, "uio_pci_generic"), // already bound: waits may be running
    Device("0000:00:05.0", 0x1b36, 0x0002, "serial"),          // the same ids, held by another driver
};

TEST(UdevRules, EachDeviceByAddressAndIdNeverUnbindingOneAlreadyOnUio)
{
    const auto conf = lorvan::ParseCardsConf("pci 10ec:8139\r\n"
                                             "isa 3f8 8\r\n"
                                             "pci 1B36:2 subsystem=1af4:1100 ack=r8:02   # serial\r\n",
                                             "cards.conf");
    const auto rules = WriteRules(conf, kDevices, "benchers", {});

    const auto unbound = RulesFor(rules.text, "0000:00:02.0");
    ASSERT_EQ(unbound.size(), 3u) << rules.text;
    EXPECT_EQ(unbound[0], "ACTION==\"add\", SUBSYSTEM==\"pci\", KERNEL==\"0000:00:02.0\", ATTR{vendor}==\"0x10ec\", "
                          "ATTR{device}==\"0x8139\", ATTR{driver_override}=\"uio_pci_generic\"");
    // The empty DRIVER match limits the modprobe to a device that no driver holds.
    EXPECT_NE(unbound[1].find("DRIVER==\"\", RUN+=\"/sbin/modprobe uio_pci_generic\""), std::string::npos);
    // KERNELS also looks at parent devices, which is how the uio node is tied to its PCI address.
    // Mode 0640 lets the group read the node but not write to it.
    EXPECT_EQ(unbound[2], "SUBSYSTEM==\"uio\", KERNELS==\"0000:00:02.0\", GROUP=\"benchers\", MODE=\"0640\"");

    const auto onUio = RulesFor(rules.text, "0000:00:04.0");
    ASSERT_EQ(onUio.size(), 3u) << rules.text;
    EXPECT_NE(onUio[0].find("ATTR{subsystem_vendor}==\"0x1af4\", ATTR{subsystem_device}==\"0x1100\""),
              std::string::npos);
    // Unbinding 00:04.0 could cut off waits that are already running on it.
    EXPECT_EQ(rules.text.find("unbind"), std::string::npos) << "nothing here is taken from a driver";

    EXPECT_TRUE(RulesFor(rules.text, "0000:00:05.0").empty());
    EXPECT_TRUE(RulesFor(rules.text, "0000:00:03.0").empty()) << "not in the file";
    EXPECT_EQ(rules.messages, (std::vector<std::string>{
                                  "lorvan-udev-rules: cards.conf line 3: 0000:00:05.0 is held by the driver serial; "
                                  "not bound (to take it from that driver: --force 0000:00:05.0)"}));
    // One matching device was left without rules, so the result is not complete.
    EXPECT_FALSE(rules.complete);
}

TEST(UdevRules, AHeldDeviceIsTakenOnlyWhenForcedAndOnlyFromAnotherDriver)
{
    const auto conf = lorvan::ParseCardsConf("pci 10ec:8168 ack=w8:07=40\n", "cards.conf");
    EXPECT_TRUE(RulesFor(WriteRules(conf, kDevices, "lorvan", {}).text, "0000:00:03.0").empty());

    // Naming the address in the last argument is what permits the takeover. The same configuration
    // without it gave no rules above.
    const auto rules = WriteRules(conf, kDevices, "lorvan", {"0000:00:03.0"});
    EXPECT_TRUE(rules.complete);
    const auto lines = RulesFor(rules.text, "0000:00:03.0");
    ASSERT_EQ(lines.size(), 4u) << rules.text;
    // The two conditions skip a device with nothing to unbind and one already on uio_pci_generic,
    // so running the rule again does not undo the binding.
    EXPECT_NE(lines[2].find("DRIVER!=\"\", DRIVER!=\"uio_pci_generic\", "), std::string::npos) << lines[2];
    // udev replaces %k with the device's kernel name, here the PCI address, and %p with its path
    // under /sys.
    EXPECT_NE(lines[2].find("echo %k > /sys%p/driver/unbind"), std::string::npos);
}

TEST(UdevRules, LinesTheLibrarySkipsGetNoRuleAndTheLibrarysOwnWords)
{
    // The first five lines each spoil a different field and fail in the parser. The sixth is valid
    // hex and parses, but no device has those ids.
    const std::string text = "pci 10ec:81;reboot\n"
                             "pci 10ec:8139 subsystem=1af4:$(id)\n"
                             "pci 10ec:8139 bar=9\n"
                             "pci 10ec:8139 data=1,2,3,4\n"
                             "pci 10ec:8139 ack=w8:07=40\";reboot\n"
                             "pci dead:beef\n";
    const auto conf = lorvan::ParseCardsConf(text, "/etc/lorvan/cards.conf");
    const auto rules = WriteRules(conf, kDevices, "lorvan", {});
    EXPECT_TRUE(RulesFor(rules.text, "0000:00:02.0").empty()) << rules.text;
    EXPECT_EQ(rules.text.find("reboot"), std::string::npos);
    EXPECT_EQ(rules.text.find("$("), std::string::npos);
    ASSERT_EQ(rules.messages.size(), 6u) << testing::PrintToString(rules.messages) << rules.text;
    // The parser's messages come first and unchanged, and those of WriteRules follow.
    for (std::size_t i = 0; i < conf.messages.size(); ++i)
        EXPECT_EQ(rules.messages[i], conf.messages[i]);
    EXPECT_EQ(rules.messages[5], "lorvan-udev-rules: cards.conf line 6: pci dead:beef matches no device here; no rule");

    // Whatever the file says, a rule line holds only the rules' own words,
    // hex ids, addresses and the group.
    const auto all = WriteRules(lorvan::ParseCardsConf("pci 10ec:8139\npci 1b36:0002\n", "c"), kDevices, "lorvan",
                                {"0000:00:05.0"});
    // A line must be a comment, empty, or a run of key, operator and quoted value. The value class
    // has no dollar sign, backtick, double quote or upper-case letter. It does allow the > that
    // the unbind command needs, and 00:05.0 is forced above so that this command is checked too.
    const std::regex allowed(R"re(^(#.*|$|([A-Z_]+(\{[a-z_]+\})?(==|!=|=|\+=)"[-a-z0-9_.:%/ ';>]*"(, |$))+)$)re");
    std::istringstream in(all.text);
    for (std::string line; std::getline(in, line);)
        EXPECT_TRUE(std::regex_search(line, allowed)) << line;
}

TEST(UdevRules, GroupAndAddressNamesArePlain)
{
    for (const char* good : {"lorvan", "_bench", "lab-2", "a"})
        EXPECT_TRUE(lorvan::udev::PlainGroupName(good)) << good;
    // These are, in order, empty, upper case, a leading digit, a semicolon, a quote, a space, and
    // a name of 33 characters.
    for (const char* bad : {"", "Lorvan", "2lab", "x;reboot", "x\"", "a b", "abcdefghijklmnopqrstuvwxyzabcdefg"})
        EXPECT_FALSE(lorvan::udev::PlainGroupName(bad)) << bad;
    EXPECT_TRUE(lorvan::udev::PciAddress("0000:00:1f.2"));
    // Hex digits must be lower case, the function digit stops at 7, the domain is required, and
    // the whole string must match, so a trailing space fails.
    for (const char* bad : {"0000:00:1F.2", "0000:00:1f.8", "00:1f.2", "0000:00:1f.2 ", "0000:00:1f:2"})
        EXPECT_FALSE(lorvan::udev::PciAddress(bad)) << bad;
}

} // namespace
