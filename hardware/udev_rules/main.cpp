// lorvan-udev-rules [-g GROUP] [-c CARDS_CONF] [--force ADDRESS]... (--help: usage.cpp)
// Writes on standard output the udev rules for the PCI cards of cards.conf
// as they are present now (see udev_rules.h). Exit status: 0 when every
// card got its rule, 1 when something was skipped or refused (each named on
// standard error), 2 on a usage error.
// lorvan-udev-rules --check [-c CARDS_CONF]: records every range that
// /proc/ioports shows held in held-ports beside CARDS_CONF (held_record.h),
// for lorvan-run, and names the cards on them (ioports_check.h); 0 when none
// is, 1 when one is, 2 when /proc/ioports cannot be read with its addresses
// or the record cannot be written.
//
//   lorvan-udev-rules -g lorvan | sudo tee /etc/udev/rules.d/60-lorvan.rules
//   sudo udevadm control --reload && sudo udevadm trigger --subsystem-match=pci --action=add

#include "card_match.h"
#include "cards_conf.h"
#include "held_record.h"
#include "ioports_check.h"
#include "pci_sysfs.h"
#include "record_file.h"
#include "udev_rules.h"
#include "usage.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::string group = "lorvan";
    std::string conf = "/etc/lorvan/cards.conf";
    std::string sysfs = "/sys";
    std::string ioports = "/proc/ioports";
    bool check = false;
    std::vector<std::string> forced;
    const auto usageError = [](const std::string& what) {
        std::fprintf(stderr, "lorvan-udev-rules: %s\nTry 'lorvan-udev-rules --help' for more information.\n",
                     what.c_str());
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "-h" || arg == "--help") {
            std::fputs(lorvan::udev::UsageText(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 2;
        } else if (arg == "--version") {
            std::fputs(lorvan::udev::VersionText(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 2;
        } else if (arg == "-g" && hasValue) {
            group = argv[++i];
        } else if (arg == "-c" && hasValue) {
            conf = argv[++i];
        } else if (arg == "--sysfs" && hasValue) { // another sysfs tree, for tests
            sysfs = argv[++i];
        } else if (arg == "--ioports" && hasValue) { // another /proc/ioports, for tests
            ioports = argv[++i];
        } else if (arg == "--check") {
            check = true;
        } else if (arg == "--force" && hasValue) {
            forced.push_back(argv[++i]);
            if (!lorvan::udev::PciAddress(forced.back())) {
                std::fprintf(stderr, "lorvan-udev-rules: --force takes an address as lspci -D shows it "
                                     "(0000:00:03.0)\n");
                return 2;
            }
        } else if (arg == "-g" || arg == "-c" || arg == "--sysfs" || arg == "--ioports" || arg == "--force") {
            return usageError("option '" + arg + "' needs a value");
        } else {
            return usageError("unknown option '" + arg + "'");
        }
    }
    if (!lorvan::udev::PlainGroupName(group)) {
        std::fprintf(stderr, "lorvan-udev-rules: the group must be a plain name ([a-z_][a-z0-9_-]*)\n");
        return 2;
    }

    const lorvan::CardsConf cards = lorvan::LoadCardsConf(conf);
    if (check) {
        std::ifstream in(ioports);
        std::ostringstream text;
        text << in.rdbuf();
        const auto held = lorvan::udev::HeldIoports(text.str());
        if (!in || !held) {
            std::fprintf(stderr, "lorvan-udev-rules: %s shows no port addresses (they need CAP_SYS_ADMIN): "
                                 "run --check as root\n", ioports.c_str());
            return 2;
        }
        // Every held range, whatever cards.conf says now: the record holds
        // for the lines root adds later as well.
        const std::string record = conf.substr(0, conf.rfind('/') + 1) + lorvan::kHeldRecordName;
        if (const std::string why = lorvan::udev::ReplaceFile(record, lorvan::FormatHeldRecord(*held)); !why.empty()) {
            std::fprintf(stderr, "lorvan-udev-rules: %s\n", why.c_str());
            return 2;
        }
        for (const std::string& message : cards.messages)
            std::fprintf(stderr, "%s\n", message.c_str());
        const auto lines = lorvan::udev::CheckCards(lorvan::MatchCards(cards.entries, lorvan::ListPciDevices(sysfs)),
                                                    *held, conf);
        for (const std::string& line : lines)
            std::printf("%s\n", line.c_str());
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? (lines.empty() && !cards.entries.empty() ? 0 : 1)
                                                                : 2;
    }
    if (cards.entries.empty()) {
        for (const std::string& message : cards.messages)
            std::fprintf(stderr, "%s\n", message.c_str());
        return 1;
    }
    const auto rules = lorvan::udev::WriteRules(cards, lorvan::ListPciDevices(sysfs), group, forced);
    std::fputs(rules.text.c_str(), stdout);
    for (const std::string& message : rules.messages)
        std::fprintf(stderr, "%s\n", message.c_str());
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? (rules.complete ? 0 : 1) : 2;
}
