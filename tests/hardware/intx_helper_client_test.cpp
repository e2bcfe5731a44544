// The program's side of lorvan-run's helper: which descriptors a
// LORVAN_INTX_HELPER value may name, and that an answer must be the
// request's own. The library taking the socket at load is tested in
// helper_socket_test.cpp, the helper itself in the privilege tests.

#include "intx_helper_client.h"
#include "foreign_socket.h"
#include "intx_helper_protocol.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <thread>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace lorvan;

// Owns one descriptor and closes it at scope end; a negative value holds nothing. Don't copy one,
// as both copies would close the same number.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            close(fd);
    }
};

// Each value goes to IntxHelperSocketRefusal(), which returns the reason for refusing it, or an
// empty string when the descriptor is taken. Both ends of a socketpair belong to this process, so
// the peer check passes for them.
TEST(IntxHelperSocket, OnlyALocalSeqpacketSocketWhosePeerRunsAsThisUserIsTaken)
{
    int pair[2], stream[2], datagram[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, stream), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, datagram), 0);
    const Descriptor ends[] = {{pair[0]}, {pair[1]}, {stream[0]}, {stream[1]}, {datagram[0]}, {datagram[1]}};
    const Descriptor file{open("/proc/self/exe", O_RDONLY | O_CLOEXEC)};
    const Descriptor unconnected{socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0)};
    const Descriptor network{socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    const Descriptor closed{dup(file.fd)};
    close(closed.fd);
    const Descriptor otherUser{SocketOfAnotherUser()};

    struct Case {
        std::string value;
        std::string refusal; // empty: taken
    };
    auto n = [](int fd) { return std::to_string(fd); };
    // The wording pins the order of the checks. The TCP socket is a stream socket too, yet must be
    // refused as not local, so the family is judged before the type. The unconnected socket has
    // the right family and type and fails only for want of a peer.
    std::vector<Case> cases = {
        {n(pair[0]), ""},
        {"", "not a descriptor number"},
        {"x", "not a descriptor number"},
        {n(pair[0]) + "x", "not a descriptor number"},
        {"-1", "not a descriptor number"},
        {n(closed.fd), "descriptor " + n(closed.fd) + " is not open"},
        {n(file.fd), "descriptor " + n(file.fd) + " is not a socket"},
        {n(stream[0]), "descriptor " + n(stream[0]) + " is a stream socket"},
        {n(datagram[0]), "descriptor " + n(datagram[0]) + " is not a SOCK_SEQPACKET socket"},
        {n(network.fd), "descriptor " + n(network.fd) + " is not a local socket"},
        {n(unconnected.fd), "descriptor " + n(unconnected.fd) + " is not connected"},
    };
    if (otherUser.fd >= 0)
        cases.push_back({n(otherUser.fd), "descriptor " + n(otherUser.fd) + "'s peer runs as uid 65534, not as this "
                                          "program's uid " + n(static_cast<int>(getuid()))});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Neither a valid result nor -1, so the check below shows that a refusal really writes -1
        // instead of leaving the argument alone.
        int fd = 12345;
        EXPECT_EQ(IntxHelperSocketRefusal(c.value, fd), c.refusal);
        EXPECT_EQ(fd, c.refusal.empty() ? pair[0] : -1);
    }
    // Reported after the loop, so the other cases have been checked even where this one could not
    // be built.
    if (otherUser.fd < 0)
        GTEST_SKIP() << "not root: a socket whose peer is another user was not tried (a socketpair cannot have one)";
}

// A helper that answers each request with what answer() makes of it.
class ScriptedHelper {
public:
    // Aborts on failure because GoogleTest's ASSERT macros return from the function and cannot be
    // used in a constructor.
    explicit ScriptedHelper(std::function<std::string(const std::string&)> answer)
    {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
            std::abort();
        program_ = ends[0];
        helper_ = ends[1];
        answer_ = std::move(answer);
    }
    ~ScriptedHelper()
    {
        close(program_);
        if (helper_ >= 0)
            close(helper_);
    }
    int Program() const { return program_; }
    // Hangs up as an ended helper would. The -1 keeps the destructor from closing the number a
    // second time.
    void End()
    {
        close(helper_);
        helper_ = -1;
    }

    // Answers the next request; returns it.
    std::string AnswerOne()
    {
        // One byte over the limit: a longer request would otherwise be cut to a legal length and
        // pass unnoticed. SOCK_SEQPACKET keeps message boundaries, so one recv() takes one whole
        // request.
        char request[kIntxRequestMax + 1];
        const ssize_t n = recv(helper_, request, sizeof request, 0);
        if (n <= 0)
            return {};
        const std::string got(request, static_cast<std::size_t>(n));
        const std::string answer = answer_(got);
        send(helper_, answer.data(), answer.size(), 0);
        return got;
    }

private:
    int program_ = -1, helper_ = -1;
    std::function<std::string(const std::string&)> answer_;
};

// Lays out a full-size answer: the id first, then the answer byte at offset kIntxIdBytes, with any
// remaining bytes zero.
std::string Answer(std::uint32_t id, IntxAnswer answer)
{
    std::string message(kIntxAnswerBytes, '\0');
    PutIntxMessageId(message.data(), id);
    message[kIntxIdBytes] = static_cast<char>(answer);
    return message;
}

// The message must hold at least kIntxIdBytes bytes; the length is not checked here.
std::uint32_t IdOf(const std::string& message) { return IntxMessageId(message.data()); }

TEST(IntxHelperSocket, AnAnswerCountsOnlyIfItEchoesItsRequestsId)
{
    struct Case {
        const char* what;
        std::function<std::string(const std::string& request)> answer;
        HelperOutcome outcome;
    };
    // Requests carry id 41, so the fourth case answers with 42. The last one has the right id and
    // length but the value 77, and must still count as out of turn.
    const Case cases[] = {
        {"its own id", [](const std::string& r) { return Answer(IdOf(r), IntxAnswer::kCleared); },
         HelperOutcome::kCleared},
        {"refused", [](const std::string& r) { return Answer(IdOf(r), IntxAnswer::kNotGranted); },
         HelperOutcome::kNotGranted},
        {"rebound", [](const std::string& r) { return Answer(IdOf(r), IntxAnswer::kNotBoundToUio); },
         HelperOutcome::kNotBoundToUio},
        {"another request's id", [](const std::string& r) { return Answer(IdOf(r) + 1, IntxAnswer::kCleared); },
         HelperOutcome::kOutOfTurn},
        {"short", [](const std::string&) { return std::string("\1"); }, HelperOutcome::kOutOfTurn},
        {"an unknown answer", [](const std::string& r) { return Answer(IdOf(r), IntxAnswer{77}); },
         HelperOutcome::kOutOfTurn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new socket pair for each case, so no answer left unread can reach the next one.
        ScriptedHelper helper(c.answer);
        std::string got;
        // The exchange waits for its answer, so the helper has to serve from another thread.
        std::thread serve([&] { got = helper.AnswerOne(); });
        EXPECT_EQ(ExchangeIntxRequest(helper.Program(), 41, "0000:00:03.0"), c.outcome);
        // The thread writes got, so it may be read only after the join.
        serve.join();
        EXPECT_EQ(IdOf(got), 41u);
        // The address fills the rest of the message, with no terminator after it.
        EXPECT_EQ(got.substr(kIntxIdBytes), "0000:00:03.0");
    }
    ScriptedHelper gone([](const std::string&) { return std::string(); });
    // Closed before the request is made, so no serving thread is needed and the scripted answer is
    // never asked for.
    gone.End();
    EXPECT_EQ(ExchangeIntxRequest(gone.Program(), 1, "0000:00:03.0"), HelperOutcome::kGone);
}

} // namespace
