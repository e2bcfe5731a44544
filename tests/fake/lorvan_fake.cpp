/*
 * Answers LORVAN calls from one shared State, which the functions in namespace fake script and
 * inspect under its mutex. An exported call first goes through Record, which may throw a scripted
 * error or log the call; reads, queries and waits then lock again to get their answer. A wait
 * queues a record from its own stack and sleeps until Release fills in the result and unlinks it.
 * The mutex is not recursive, so a helper that locks must be called with the lock free.
 */
#include "lorvan_fake.h"

#include <LORVAN.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace fake {

namespace {

// Lives on the stack of the blocked thread while the queue holds a pointer to it, so it must be
// unlinked before that thread can return.
struct PendingWait {
    std::int32_t card;
    bool released = false;
    std::uint32_t status = 0;
    std::array<std::uint8_t, 3> data{};
};

struct State {
    std::mutex mutex;
    // Signalled both when a wait joins the queue and when waits are released, so every sleeper
    // checks a condition of its own.
    std::condition_variable changed;
    std::vector<Card> cards;
    std::optional<std::int32_t> numCards;
    std::uint32_t readValue = 0;
    bool recording = true;
    // Empty means that no throw is armed.
    std::string throwFunction;
    std::string throwMessage;
    std::vector<std::string> calls;
    std::deque<PendingWait*> waits; // oldest first
    std::chrono::milliseconds waitSetUp{0};
};

// Never destroyed: a test process may end with waits still blocked here.
State& S()
{
    static State* state = new State;
    return *state;
}

std::string Hex(std::uint32_t value)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // Digits are taken from the low end and put in front. The test comes last so that 0 gives "0"
    // and not an empty text.
    do {
        text.insert(text.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return text;
}

// The scripted throw is checked before recording, so it works with recording off and the failing
// call is not logged.
void Record(const char* function, std::initializer_list<std::uint32_t> args)
{
    State& s = S();
    std::unique_lock lock(s.mutex);
    if (!s.throwFunction.empty() && s.throwFunction == function) {
        // Disarmed before the throw, so that one call fails and the next one goes through.
        s.throwFunction.clear();
        throw std::runtime_error(s.throwMessage);
    }
    if (!s.recording)
        return;
    std::string call = function;
    call += '(';
    bool first = true;
    for (std::uint32_t arg : args) {
        if (!first) call += ',';
        call += Hex(arg);
        first = false;
    }
    call += ')';
    s.calls.push_back(std::move(call));
}

std::uint32_t ReadValue()
{
    std::lock_guard lock(S().mutex);
    return S().readValue;
}

std::uint32_t BlockInWait(std::int32_t card, std::uint8_t* data)
{
    State& s = S();
    PendingWait wait{card};
    std::unique_lock lock(s.mutex);
    // Copied under the lock, then spun without it, so other threads can go on using the fake.
    // Until the spin ends the wait is not queued and is not counted as pending.
    const auto setUp = s.waitSetUp;
    lock.unlock();
    // Busy on the CPU, never asleep, as a driver setting up a device is.
    for (const auto end = std::chrono::steady_clock::now() + setUp; std::chrono::steady_clock::now() < end;) {
    }
    lock.lock();
    s.waits.push_back(&wait);
    s.changed.notify_all();
    // The lock is held from the push until the sleep begins, so a release cannot slip in between.
    // Testing its own flag sends the thread back to sleep when another wait was released.
    s.changed.wait(lock, [&] { return wait.released; });
    // The output is written on status 0 alone; data, when not null, must have room for three
    // bytes.
    if (data && wait.status == 0)
        for (std::size_t i = 0; i < wait.data.size(); ++i)
            data[i] = wait.data[i];
    return wait.status;
}

// Walks the queue from the oldest wait and returns how many it released. With waits on cards 2, 3,
// 2 and card 2 asked for, onlyOne leaves 3, 2 and returns 1; without it 3 is left and 2 is
// returned.
std::size_t Release(std::int32_t card, std::uint32_t status,
                    const std::array<std::uint8_t, 3>& data, bool onlyOne)
{
    State& s = S();
    std::lock_guard lock(s.mutex);
    std::size_t released = 0;
    for (auto it = s.waits.begin(); it != s.waits.end();) {
        if (card != -1 && (*it)->card != card) {
            ++it;
            continue;
        }
        (*it)->released = true;
        (*it)->status = status;
        (*it)->data = data;
        // The owner needs this mutex to wake up, so its record is still alive here. After the
        // erase the queue no longer points to it.
        it = s.waits.erase(it);
        ++released;
        if (onlyOne)
            break;
    }
    s.changed.notify_all();
    return released;
}

} // namespace

void Reset()
{
    // Must come before the lock below, because Release takes the same mutex.
    ReleaseAllWaits(-1, 0xDEAD);
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.cards.clear();
    s.numCards.reset();
    s.readValue = 0;
    s.recording = true;
    s.throwFunction.clear();
    s.calls.clear();
    s.waitSetUp = std::chrono::milliseconds(0);
}

void SetWaitSetUpTime(std::chrono::milliseconds busy)
{
    std::lock_guard lock(S().mutex);
    S().waitSetUp = busy;
}

void SetCards(const std::vector<Card>& cards)
{
    std::lock_guard lock(S().mutex);
    S().cards = cards;
}

void SetNumCards(std::int32_t count)
{
    std::lock_guard lock(S().mutex);
    S().numCards = count;
}

void SetReadValue(std::uint32_t value)
{
    std::lock_guard lock(S().mutex);
    S().readValue = value;
}

void ThrowOnNextCall(const std::string& function, const std::string& message)
{
    std::lock_guard lock(S().mutex);
    // Must equal the name passed to Record, without arguments. Arming again before the throw has
    // happened replaces the earlier one.
    S().throwFunction = function;
    S().throwMessage = message;
}

void SetRecording(bool on)
{
    std::lock_guard lock(S().mutex);
    S().recording = on;
}

std::vector<std::string> Calls()
{
    std::lock_guard lock(S().mutex);
    return S().calls;
}

void ClearCalls()
{
    std::lock_guard lock(S().mutex);
    S().calls.clear();
}

std::size_t PendingWaits()
{
    std::lock_guard lock(S().mutex);
    // A released wait has already left the queue, even if its thread has not resumed yet.
    return S().waits.size();
}

bool AwaitPendingWaits(std::size_t count, std::chrono::milliseconds timeout)
{
    State& s = S();
    std::unique_lock lock(s.mutex);
    // The condition is tested before sleeping, so enough waits already pending return true at
    // once.
    return s.changed.wait_for(lock, timeout, [&] { return s.waits.size() >= count; });
}

bool ReleaseWait(std::int32_t card, std::uint32_t status, std::array<std::uint8_t, 3> data)
{
    return Release(card, status, data, true) == 1;
}

std::size_t ReleaseAllWaits(std::int32_t card, std::uint32_t status,
                            std::array<std::uint8_t, 3> data)
{
    return Release(card, status, data, false);
}

} // namespace fake

using fake::Record;
using fake::ReadValue;

extern "C" {

int32_t GetNumCards(void)
{
    Record("GetNumCards", {});
    std::lock_guard lock(fake::S().mutex);
    // A scripted count wins even when it is 0 or negative, and stays in force when SetCards is
    // called later.
    return fake::S().numCards.value_or(static_cast<std::int32_t>(fake::S().cards.size()));
}

// Shared by both queries; base picks which status and value pair of the card is used. With two
// cards, card 2 or -1 gives 0xFFFFFFFF. On a nonzero status *out is left untouched.
static uint32_t QueryCard(const char* function, int32_t card, uint32_t* out, bool base)
{
    Record(function, {static_cast<uint32_t>(card)});
    std::lock_guard lock(fake::S().mutex);
    const auto& cards = fake::S().cards;
    if (card < 0 || static_cast<std::size_t>(card) >= cards.size())
        return 0xFFFFFFFFu;
    const fake::Card& c = cards[static_cast<std::size_t>(card)];
    const uint32_t status = base ? c.baseStatus : c.idStatus;
    if (status == 0)
        *out = base ? c.base : c.id;
    return status;
}

uint32_t QueryCardID(int32_t card, uint32_t* id) { return QueryCard("QueryCardID", card, id, false); }
uint32_t QueryCardBase(int32_t card, uint32_t* base) { return QueryCard("QueryCardBase", card, base, true); }

void OutPortB(uint32_t port, uint8_t value) { Record("OutPortB", {port, value}); }
void OutPort(uint32_t port, uint16_t value) { Record("OutPort", {port, value}); }
void OutPortL(uint32_t port, uint32_t value) { Record("OutPortL", {port, value}); }

// The return type is 16 bits wide even for a byte read: a scripted 0x12345678 comes back as
// 0x5678.
uint16_t InPortB(uint32_t port) { Record("InPortB", {port}); return static_cast<uint16_t>(ReadValue()); }
uint16_t InPort(uint32_t port) { Record("InPort", {port}); return static_cast<uint16_t>(ReadValue()); }
uint32_t InPortL(uint32_t port) { Record("InPortL", {port}); return ReadValue(); }

// Record takes unsigned values, so card -1 is logged as FFFFFFFF.
static uint32_t U(int32_t card) { return static_cast<uint32_t>(card); }

void RelOutPortB(int32_t card, uint32_t port, uint8_t value) { Record("RelOutPortB", {U(card), port, value}); }
void RelOutPort(int32_t card, uint32_t port, uint16_t value) { Record("RelOutPort", {U(card), port, value}); }
void RelOutPortL(int32_t card, uint32_t port, uint32_t value) { Record("RelOutPortL", {U(card), port, value}); }

uint16_t RelInPortB(int32_t card, uint32_t port) { Record("RelInPortB", {U(card), port}); return static_cast<uint16_t>(ReadValue()); }
uint16_t RelInPort(int32_t card, uint32_t port) { Record("RelInPort", {U(card), port}); return static_cast<uint16_t>(ReadValue()); }
uint32_t RelInPortL(int32_t card, uint32_t port) { Record("RelInPortL", {U(card), port}); return ReadValue(); }

uint32_t WaitForIRQ(int32_t card)
{
    // Logged before blocking, so a test can see the call in Calls() while it is still waiting.
    Record("WaitForIRQ", {U(card)});
    return fake::BlockInWait(card, nullptr);
}

uint32_t WaitForIRQData(int32_t card, uint32_t count, uint8_t* data)
{
    Record("WaitForIRQData", {U(card), count});
    return fake::BlockInWait(card, data);
}

} // extern "C"
