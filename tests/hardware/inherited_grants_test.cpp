// A process started by lorvan-run, as the library sees it: LORVAN_PORT_GRANTS
// names the ports the kernel granted before execve(). Run without
// CAP_SYS_RAWIO (see CMakeLists.txt). This machine's kernel has no ioperm, so
// the named ports are in truth not granted: the variable lies, and the test
// shows that the lie is believed without a system call and that the port
// instruction then faults in the liar's own process only.

#include "fake_sysfs.h"

#include <LORVAN.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <linux/capability.h>
#include <string>

namespace {

// Before the library's first call: it surveys and reads the variable once.
struct StartedByLauncher {
    FakeSysfs sysfs;
    StartedByLauncher()
    {
        setenv("LORVAN_CARDS_CONF", sysfs.WriteFile("cards.conf", "isa 300 20\nisa 340 8\n").c_str(), 1);
        setenv("LORVAN_SYSFS_ROOT", sysfs.SysfsRoot().c_str(), 1);
        setenv("LORVAN_PORT_GRANTS", "300:20", 1);
    }
} startedByLauncher;

// How the child dies of the fault: a plain SIGSEGV, or AddressSanitizer's
// report of it.
#if defined(__SANITIZE_ADDRESS__)
#define EXPECT_FAULT(statement) EXPECT_EXIT(statement, testing::ExitedWithCode(1), "SEGV")
#else
#define EXPECT_FAULT(statement) EXPECT_EXIT(statement, testing::KilledBySignal(SIGSEGV), "")
#endif

class InheritedGrants : public testing::Test {
protected:
    void SetUp() override
    {
        if (ProcessHasCapability(CAP_SYS_RAWIO))
            GTEST_SKIP() << "holds CAP_SYS_RAWIO: the library asks the kernel and ignores the variable";
    }
};

// The card list and the port functions share one message per process: the
// survey's status 3 says it first, and the refused ports add nothing.
TEST_F(InheritedGrants, UngrantedCardsAndPortsAreRefusedWithOneMessage)
{
    testing::internal::CaptureStderr();
    std::uint32_t base = 0;
    EXPECT_EQ(QueryCardBase(0, &base), 0u);
    EXPECT_EQ(base, 0x300u);
    EXPECT_EQ(QueryCardBase(1, &base), 3u) << "not granted by the launcher";
    EXPECT_EQ(InPortB(0x340), 0xFF);
    EXPECT_EQ(InPortL(0x31E), 0xFFFFFFFFu) << "runs past the granted range";
    EXPECT_EQ(RelInPort(1, 0), 0xFFFF);
    OutPortB(0xCF8, 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line only: " << said;
    EXPECT_NE(said.find("outside the configured cards"), std::string::npos) << said;
}

TEST_F(InheritedGrants, AClaimIsBelievedWithoutASystemCallSoALieFaultsOnlyItsOwnProcess)
{
    // The death test's child makes the access: without a grant from the
    // kernel the instruction faults there, and this process goes on.
    EXPECT_FAULT(InPortB(0x300));
    EXPECT_FAULT(RelOutPortB(0, 0x1F, 1));
    EXPECT_EQ(InPortB(0x341), 0xFF);
}

} // namespace
