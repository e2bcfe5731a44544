// What the helper's seccomp filter costs a wait: one request and its answer
// over the helper's socket, served by a forked process exactly as the
// helper serves them, once under the filter and once without (the floor).
// Two requests: an address it does not hold (socket only), and its own
// card's (the driver link read from /sys too; no write, since no device
// here is bound to uio_pci_generic at that address).
#include "helper_confinement.h"
#include "intx_helper.h"
#include "intx_helper_client.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace lorvan;

constexpr const char* kHeld = "0000:00:00.0";

void BM_RoundTrip(benchmark::State& state, bool confined, const char* address)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        state.SkipWithError("socketpair");
        return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        const int config = open("/dev/null", O_RDWR);
        if (confined && (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || !run::ConfineToHelperCalls()))
            std::_Exit(1);
        run::ServeIntxRequests(ends[1], {{kHeld, config}});
        std::_Exit(0);
    }
    close(ends[1]);
    std::uint32_t id = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ExchangeIntxRequest(ends[0], ++id, address));
    close(ends[0]);
    waitpid(pid, nullptr, 0);
}

BENCHMARK_CAPTURE(BM_RoundTrip, not_held_unconfined, false, "0000:00:00.1");
BENCHMARK_CAPTURE(BM_RoundTrip, not_held_confined, true, "0000:00:00.1");
BENCHMARK_CAPTURE(BM_RoundTrip, held_unconfined, false, kHeld);
BENCHMARK_CAPTURE(BM_RoundTrip, held_confined, true, kHeld);

} // namespace

BENCHMARK_MAIN();
