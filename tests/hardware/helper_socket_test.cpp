// The library takes LORVAN_INTX_HELPER when it loads: this program started
// again with the variable naming descriptor 200, set up as each case needs,
// and a scripted helper on the other end of the one that is taken.

#include "../standin/background_call.h"
#include "foreign_socket.h"
#include "intx_helper_protocol.h"
#include "library_fixture.h"

#include <LORVAN.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <linux/capability.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int kHelperFd = 200;
constexpr int kChildPassed = 42; // told apart from a child that skipped its test
constexpr const char* kCaseVariable = "LORVAN_HELPER_CASE";

bool MayWriteAnyFile() { return ProcessHasCapability(CAP_DAC_OVERRIDE); }

int RunQuietly(const char* command)
{
    char sh[] = "/bin/sh", c[] = "-c";
    std::string text = command;
    char* argv[] = {sh, c, text.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The program as started with the case's descriptor and variable.
TEST(HelperSocketAtLoad, ChildProgram)
{
    const char* which = std::getenv(kCaseVariable);
    if (!which)
        GTEST_SKIP() << "run by each case of ABadOrForeignDescriptorIsIgnoredAndTheVariableNeverHandedOn";
    const std::string name = which;
    EXPECT_EQ(std::getenv(lorvan::kIntxHelperVariable), nullptr) << "removed from the environment at load";
    EXPECT_EQ(RunQuietly("test -z \"${LORVAN_INTX_HELPER+set}\""), 0) << "a program started now has no variable";
    const int flags = fcntl(kHelperFd, F_GETFD);
    if (name == "taken") {
        ASSERT_GE(flags, 0);
        EXPECT_TRUE(flags & FD_CLOEXEC) << "the helper's socket is close-on-exec";
        EXPECT_EQ(RunQuietly("test ! -e /proc/self/fd/200"), 0) << "a program started now has no helper socket";
        if (!MayWriteAnyFile()) {
            {
                // Its config file is read-only here: the line is opened by the helper.
                BackgroundCall wait([] { return WaitForIRQ(card::kHelped); });
                ASSERT_TRUE(wait.AwaitBlocked());
                std::uint32_t count = 1;
                ASSERT_EQ(write(LibraryFixture::Get().uioWriter[10], &count, sizeof count), 4);
                ASSERT_TRUE(wait.AwaitFinished());
                EXPECT_EQ(wait.Status(), 0u);
            } // its thread ended before the fork below
            // A child forked without exec holds the socket, as every
            // descriptor, but the library does not use it there.
            const pid_t forked = fork();
            if (forked == 0)
                _exit(WaitForIRQ(card::kHelped) == 16 ? 0 : 1);
            int status = -1;
            ASSERT_EQ(waitpid(forked, &status, 0), forked);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the forked child's wait returns 16";
        }
    } else if (name == "ended" || name == "refusing") {
        EXPECT_TRUE(flags & FD_CLOEXEC) << "a sound socket is taken, whatever its helper answers";
        for (int i = 0; i < 3 && !MayWriteAnyFile(); ++i)
            EXPECT_EQ(WaitForIRQ(card::kHelped), 16u) << "the line cannot be re-enabled";
    } else {
        EXPECT_EQ(flags, name == "closed" ? -1 : 0) << "a descriptor not taken is left as it was";
        if (!MayWriteAnyFile()) {
            BackgroundCall wait([] { return WaitForIRQ(card::kHelped); });
            ASSERT_TRUE(wait.AwaitFinished(2s));
            EXPECT_EQ(wait.Status(), 7u) << "as without the helper";
        }
    }
    if (!HasFailure()) {
        std::fflush(stdout);
        std::_Exit(kChildPassed);
    }
}

struct Started {
    int exitStatus = -1;
    std::string stderrText;
};

// This program again, running only ChildProgram, with descriptor 200 a
// copy of fd (none if fd < 0) and the variable set to value.
Started StartAgain(const std::string& which, int fd, const std::string& value)
{
    std::vector<std::string> environment{std::string(kCaseVariable) + "=" + which,
                                         std::string(lorvan::kIntxHelperVariable) + "=" + value};
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, fd, kHelperFd);
    else
        posix_spawn_file_actions_addclose(&actions, kHelperFd);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::string self = "/proc/self/exe", filter = "--gtest_filter=HelperSocketAtLoad.ChildProgram";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(err[1]);
    Started started;
    char buffer[4096];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
        started.stderrText.append(buffer, static_cast<std::size_t>(n));
    close(err[0]);
    int status = 0;
    if (spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        started.exitStatus = WEXITSTATUS(status);
    return started;
}

std::size_t Occurrences(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

TEST(HelperSocketAtLoad, ABadOrForeignDescriptorIsIgnoredAndTheVariableNeverHandedOn)
{
    int pair[2], refusing[2], stream[2], ended[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, refusing), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ended), 0);
    close(ended[1]);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, stream), 0);
    const int file = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    const int otherUser = SocketOfAnotherUser();
    struct Case {
        std::string which;
        int fd;
        std::string value;
        std::string said; // what the library says, once; for the sound ones, about the waits
    };
    const std::string fd200 = std::to_string(kHelperFd);
    const std::string ignored = "LORVAN_INTX_HELPER=" + fd200 + " ignored (";
    const std::string reenable = "lorvan: card 12 (0000:00:13.0): its interrupt line cannot be re-enabled (";
    const bool viaHelper = !MayWriteAnyFile(); // else the waits open the line themselves
    std::vector<Case> cases = {
        {"taken", pair[0], fd200,
         viaHelper ? reenable + "lorvan-run's helper serves the process it was started for, not a child forked "
                                "from it)" : ""},
        {"ended", ended[0], fd200, viaHelper ? reenable + "lorvan-run's helper has ended)" : ""},
        {"refusing", refusing[0], fd200,
         viaHelper ? reenable + "lorvan-run's helper refused: the device is no longer bound to uio_pci_generic at "
                                "that address)" : ""},
        {"closed", -1, fd200, ignored + "descriptor 200 is not open)"},
        {"not-a-number", pair[0], "x", "LORVAN_INTX_HELPER=x ignored (not a descriptor number)"},
        {"file", file, fd200, ignored + "descriptor 200 is not a socket)"},
        {"stream", stream[0], fd200, ignored + "descriptor 200 is a stream socket)"},
    };
    if (otherUser >= 0)
        cases.push_back({"other-user", otherUser, fd200, ignored + "descriptor 200's peer runs as uid 65534"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.which);
        // The helper's end: answers every request (as served, or refused
        // as for a device rebound meanwhile), and keeps them.
        const int helperEnd = c.which == "taken" ? pair[1] : c.which == "refusing" ? refusing[1] : -1;
        const auto answer = c.which == "taken" ? lorvan::IntxAnswer::kCleared : lorvan::IntxAnswer::kNotBoundToUio;
        std::vector<std::string> requests;
        std::thread helper;
        if (helperEnd >= 0)
            helper = std::thread([&] {
                char request[lorvan::kIntxRequestMax + 1];
                for (ssize_t n; (n = recv(helperEnd, request, sizeof request, 0)) > 0;) {
                    requests.emplace_back(request, static_cast<std::size_t>(n));
                    char reply[lorvan::kIntxAnswerBytes];
                    lorvan::PutIntxMessageId(reply, lorvan::IntxMessageId(request));
                    reply[lorvan::kIntxIdBytes] = static_cast<char>(answer);
                    send(helperEnd, reply, sizeof reply, MSG_NOSIGNAL);
                }
            });
        const Started started = StartAgain(c.which, c.fd, c.value);
        if (helperEnd >= 0) {
            shutdown(helperEnd, SHUT_RDWR); // the program's copy has ended with it
            helper.join();
        }
        EXPECT_EQ(started.exitStatus, kChildPassed) << started.stderrText;
        if (!c.said.empty()) {
            EXPECT_EQ(Occurrences(started.stderrText, c.said), 1u) << started.stderrText;
        }
        EXPECT_EQ(Occurrences(started.stderrText, "lorvan:"), c.said.empty() ? 0u : 1u) << started.stderrText;
        if (c.which == "taken") {
            // One wait opened the line through it; the forked child asked nothing.
            ASSERT_EQ(requests.size(), viaHelper ? 1u : 0u);
        }
        if (c.which == "refusing") { // each wait asks again, with an id of its own
            ASSERT_EQ(requests.size(), viaHelper ? 3u : 0u);
        }
        for (std::size_t i = 0; i < requests.size(); ++i) {
            EXPECT_EQ(lorvan::IntxMessageId(requests[i].data()), i + 1);
            EXPECT_EQ(requests[i].substr(lorvan::kIntxIdBytes), LibraryFixture::Address(card::kHelped));
        }
    }
    // Nothing was written into the foreign stream socket.
    char byte = 0;
    EXPECT_EQ(recv(stream[1], &byte, 1, MSG_DONTWAIT), -1);
    for (int fd : {pair[0], pair[1], refusing[0], refusing[1], ended[0], stream[0], stream[1], file, otherUser})
        if (fd >= 0)
            close(fd);
    if (otherUser < 0)
        GTEST_SKIP() << "not root: a socket whose peer is another user was not tried";
}

} // namespace
