// lorvan-run PROGRAM [ARGS...]: starts PROGRAM, unprivileged, with the I/O
// ports of the cards in /etc/lorvan/cards.conf and a way to re-enable their
// interrupt lines, and nothing else. It is the only part of cardbench that
// holds a capability, in its permitted set only:
//
//   CAP_SYS_RAWIO     ioperm() for exactly the configured cards' ports; the
//                     kernel keeps the grant across execve()
//   CAP_DAC_OVERRIDE  opening those cards' sysfs config files (root's) for
//                     the helper that clears INTX_DISABLE for them
//
// Then every capability is dropped for good and the program is executed.
// A file that cannot be trusted grants nothing, says why in one line, and
// the program still starts (its cards then show status 3). Root keeps the
// whole machine: for root the program is started as it is.

#include "capabilities.h"
#include "card_match.h"
#include "cards_conf.h"
#include "grant_plan.h"
#include "intx_helper.h"
#include "intx_helper_process.h"
#include "intx_helper_protocol.h"
#include "isa_verdict.h"
#include "lorvan_run_usage.h"
#include "pci_sysfs.h"
#include "program_path.h"
#include "trusted_conf.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace lorvan;
using namespace lorvan::run;

void Say(const std::string& line)
{
    std::fprintf(stderr, "lorvan-run: %s\n", line.c_str());
}

bool GrantPorts(const std::vector<PortRange>& ranges)
{
    if (ranges.empty())
        return true;
    if (!SetEffective(CAP_SYS_RAWIO, true)) {
        Say("no ports granted: lorvan-run lacks CAP_SYS_RAWIO (reinstall the package, or: setcap "
            "cap_dac_override,cap_sys_rawio=p on it)");
        return false;
    }
    for (const PortRange& range : ranges)
        if (syscall(SYS_ioperm, static_cast<unsigned long>(range.first), static_cast<unsigned long>(range.count), 1L) != 0) {
            const int error = errno;
            syscall(SYS_ioperm, 0UL, 0x10000UL, 0L); // all or nothing
            SetEffective(CAP_SYS_RAWIO, false);
            Say(std::string("no ports granted: ioperm: ") + std::strerror(error));
            return false;
        }
    SetEffective(CAP_SYS_RAWIO, false);
    return true;
}

std::vector<OpenConfig> OpenConfigs(const std::vector<ConfigFile>& files)
{
    std::vector<OpenConfig> opened;
    if (files.empty())
        return opened;
    const bool raised = SetEffective(CAP_DAC_OVERRIDE, true);
    for (const ConfigFile& file : files) {
        const int fd = open(file.path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0)
            opened.push_back({file.address, fd});
        else
            Say("cannot open " + file.path + " (" + std::strerror(errno) +
                "): waits on that card cannot re-enable its interrupt");
    }
    if (raised)
        SetEffective(CAP_DAC_OVERRIDE, false);
    return opened;
}

[[noreturn]] void Fail(const char* why)
{
    Say(std::string(why) + "; not starting the program");
    std::_Exit(126);
}

[[noreturn]] void Execute(char** argv)
{
    std::string why;
    const std::string program = FindProgram(argv[1], std::getenv("PATH"), why);
    if (program.empty()) {
        Say(why);
        std::_Exit(127);
    }
    execv(program.c_str(), argv + 1);
    const int error = errno;
    Say(program + ": " + std::strerror(error));
    std::_Exit(error == ENOENT ? 127 : 126);
}

} // namespace

int main(int argc, char** argv)
{
    // First of all: the caller's uid may not trace this process, read its
    // memory or take its descriptors, now or in the helper forked from it.
    // The kernel does so by itself only when the exec raised its
    // capabilities: not when its caller already held them (root's setpriv).
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        Fail("cannot make itself non-dumpable");
    if (const auto status = AnswerOwnOptions(argc, argv))
        return *status;
    // A caller may have closed 0, 1 or 2: keep them taken, so that no file
    // opened here can land on them and be written as standard output.
    while (fcntl(0, F_GETFD) < 0 || fcntl(1, F_GETFD) < 0 || fcntl(2, F_GETFD) < 0)
        if (open("/dev/null", O_RDWR) < 0)
            return 127;
    // Whatever the caller's environment claims, this run decides.
    unsetenv(kPortGrantsVariable);
    unsetenv(kIntxHelperVariable);
    if (getuid() == 0)
        Execute(argv); // root reaches every port by itself

    std::string text;
    GrantPlan plan;
    if (const std::string why = ReadTrustedConf(kCardsConf, text); !why.empty()) {
        Say("no ports granted: " + why);
    } else {
        const CardsConf conf = ParseCardsConf(text, kCardsConf);
        const std::vector<PciDevice> devices = ListPciDevices("/sys");
        plan = PlanGrants(MatchCards(conf.entries, devices), HeldRanges("/sys", devices), ReadIsaVerdict(kHeldRecord));
        for (const std::string& note : plan.notes)
            Say(note);
    }

    const bool granted = GrantPorts(plan.ports);
    const int helper = granted ? StartIntxHelper(OpenConfigs(plan.configs)) : -1;
    if (const char* why = DropAllCapabilities(); *why != '\0')
        Fail(why);

    if (granted && !plan.ports.empty())
        setenv(kPortGrantsVariable, FormatPortRanges(plan.ports).c_str(), 1);
    if (helper >= 0)
        setenv(kIntxHelperVariable, std::to_string(helper).c_str(), 1);
    Execute(argv);
}
