#pragma once

// A scripted stand-in for the driver library, for tests. It defines every
// LORVAN function, records each call as text such as "RelOutPortL(2,10,12345)"
// (arguments in upper-case hex, as the operator types them) and answers with
// what the test has scripted. Waits block until the test releases them.
// All of it is thread-safe.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace fake {

struct Card {
    std::uint32_t idStatus = 0;
    std::uint32_t id = 0;
    std::uint32_t baseStatus = 0;
    std::uint32_t base = 0;
};

// Forgets calls and scripts: no cards, reads return 0, recording on.
// Waits still blocked are released with status 0xDEAD first.
void Reset();

void SetCards(const std::vector<Card>& cards);
// Overrides the count GetNumCards reports (it defaults to the number of cards).
void SetNumCards(std::int32_t count);
// Every port read returns this value, cut to the function's return type.
void SetReadValue(std::uint32_t value);
// The next call of the named function throws std::runtime_error(message).
void ThrowOnNextCall(const std::string& function, const std::string& message);
// Recording off makes calls cheap, for benchmarks.
void SetRecording(bool on);

std::vector<std::string> Calls();
void ClearCalls();

// Each wait keeps its thread busy this long before it is pending (0 after
// Reset), as a driver does that sets up a device at its first wait.
void SetWaitSetUpTime(std::chrono::milliseconds busy);

// Waits currently blocked in WaitForIRQ / WaitForIRQData.
std::size_t PendingWaits();
// Blocks until at least count waits are pending; false on time-out.
bool AwaitPendingWaits(std::size_t count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Releases the oldest pending wait on the card; false if there is none.
bool ReleaseWait(std::int32_t card, std::uint32_t status,
                 std::array<std::uint8_t, 3> data = {});
// Releases every pending wait on the card (every card when card is -1).
std::size_t ReleaseAllWaits(std::int32_t card, std::uint32_t status,
                            std::array<std::uint8_t, 3> data = {});

} // namespace fake
