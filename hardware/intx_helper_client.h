#pragma once

// The program's side of lorvan-run's helper (pci_command.h): its socket,
// taken once when the library loads, and the requests over it.
//
// What the library holds about the socket:
// - LORVAN_INTX_HELPER is read once, at load, and removed from the
//   environment then, whatever it names: no program started later sees it.
// - The descriptor is used only if it is a local SOCK_SEQPACKET socket whose
//   peer runs as this program's real uid: lorvan-run creates the pair as the
//   member who started it, forks the helper from itself (same uid, no
//   capability left) and executes the program under that same uid. Anything
//   else is left alone and named once on standard error; waits then go as
//   without the helper.
// - A socket taken is marked close-on-exec at once, before any thread of the
//   program can start another program.
// - One request at a time (a mutex), each with an id its answer must echo;
//   an answer out of turn ends the use of the helper.
// - A child forked without exec is a copy of the process and holds the
//   descriptor, as it holds every other one; the library uses it only in
//   the process that loaded it (its pid, noted at load).

#include <cstdint>
#include <string>

namespace lorvan {

// Why the descriptor that a LORVAN_INTX_HELPER value names cannot be the
// helper's socket, or empty if it can; fd gets the descriptor.
std::string IntxHelperSocketRefusal(const std::string& value, int& fd);

// Called once when the library loads (lorvan_exports.cpp).
void TakeIntxHelperSocket();

// Whether lorvan-run's helper serves this process.
bool HaveIntxHelper();

enum class HelperOutcome {
    kCleared,
    kNotGranted,     // the helper holds no config file for that address
    kWriteFailed,    // the helper's write was refused
    kNotBoundToUio,  // the device is no longer bound to uio_pci_generic
    kGone,           // no helper, or it has ended
    kOutOfTurn,      // an answer that is not this request's: the helper is no longer used
    kForkedChild,    // this process is a child forked from the one the helper serves
};

// Asks the helper to clear INTX_DISABLE of the device at that address.
HelperOutcome AskHelperToClearIntxDisable(const std::string& address);

// One request and its answer on a socket.
HelperOutcome ExchangeIntxRequest(int socket, std::uint32_t id, const std::string& address);

// The cause, for a message: "lorvan-run's helper has ended".
const char* HelperOutcomeText(HelperOutcome outcome);

} // namespace lorvan
