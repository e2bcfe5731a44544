#include "port_watch.h"

#include "hex.h"
#include "port_command.h"
#include "port_read.h"

#include <bit>
#include <stdexcept>

namespace cardbench {

namespace {

std::string Quoted(std::string_view text)
{
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    quoted += text;
    quoted += '"';
    return quoted;
}

} // namespace

int CheckWatchableRead(std::string_view text)
{
    // The numbers convert as a typed command converts them, so the error
    // names the same text the history would.
    const std::optional<PortAccess> access = ParsePortAccess(text);
    if (!access)
        throw std::invalid_argument(Quoted(text) +
                                    " has no operator: only a read, PORT>VALUE, can be watched");
    if (access->write)
        throw std::invalid_argument(Quoted(text) +
                                    " is a write: only a read, PORT>VALUE, can be watched");
    return access->width == PortAccess::Width::Byte ? 8 : access->width == PortAccess::Width::Word ? 16 : 32;
}

bool IsWatchableRead(std::string_view text)
{
    try {
        CheckWatchableRead(text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool SameWatchedPort(const PortAccess& a, const PortAccess& b)
{
    // Every negative card is the same: no card, an absolute port.
    const bool absolute = a.card < 0;
    return absolute == (b.card < 0) && (absolute || a.card == b.card) && a.port == b.port &&
           a.width == b.width;
}

PortWatch::PortWatch(ClockFunction now) : now_(std::move(now)), nextRound_(now_()) {}

PortWatch::Added PortWatch::Add(std::string_view command)
{
    WatchedPort watch;
    watch.bits_ = CheckWatchableRead(command);
    watch.access_ = *ParsePortAccess(command);
    // Each watch of a port doubles its real reads, and a read can have side
    // effects: a port is watched once.
    for (std::size_t i = 0; i < watches_.size(); ++i) {
        if (SameWatchedPort(watches_[i].access_, watch.access_))
            return {i, false};
    }
    watch.command_ = command;
    watches_.push_back(std::move(watch));
    roundDue_ = true;
    return {watches_.size() - 1, true};
}

void PortWatch::Remove(std::size_t index)
{
    if (index < watches_.size())
        watches_.erase(watches_.begin() + static_cast<std::ptrdiff_t>(index));
}

void PortWatch::Clear()
{
    watches_.clear();
}

void PortWatch::SetInterval(Clock::duration interval)
{
    if (!IsWatchInterval(interval))
        throw std::out_of_range("a watch interval is from 0 to 10 seconds");
    // The next round keeps its start and takes the new length.
    nextRound_ += interval - interval_;
    interval_ = interval;
}

bool PortWatch::ReadIfDue()
{
    Moment now;
    if (roundDue_) {
        // Read at once, and the interval counts from it.
        now = now_();
        Rounds(1, now);
        nextRound_ = *now + interval_;
        roundDue_ = false;
        return true;
    }
    if (interval_ == Clock::duration::zero()) {
        Rounds(1, now);
        return true;
    }
    now = now_();
    if (*now < nextRound_)
        return false;
    Rounds(1, now);
    // Rounds keep to their grid; one that comes late does not make the next
    // ones come early to catch up.
    nextRound_ += interval_;
    if (nextRound_ <= *now)
        nextRound_ = *now + interval_;
    return true;
}

unsigned PortWatch::ReadRounds(unsigned count)
{
    if (count == 0)
        return 0;
    Moment now;
    if (roundDue_) {
        // A new watch's first read is news: this is one round.
        now = now_();
        const unsigned rounds = Rounds(count, now);
        nextRound_ = *now + interval_;
        roundDue_ = false;
        return rounds;
    }
    return Rounds(count, now);
}

unsigned PortWatch::Rounds(unsigned count, Moment& now)
{
    if (watches_.empty()) {
        roundHadNews_ = false;
        return count;
    }
    for (WatchedPort& watch : watches_) {
        watch.changedAtLastRead_ = false;
        watch.wasNew_ = false;
    }
    // The loop keeps its state in locals, which the library call cannot
    // touch: until news, a read is the library call and a compare, and the
    // read counts are added once, at the end.
    WatchedPort* const first = watches_.data();
    WatchedPort* const last = first + watches_.size();
    bool news = false;
    unsigned rounds = 0;
    do {
        for (WatchedPort* watch = first; watch != last; ++watch) {
            const std::uint32_t value = ReadPort(watch->access_);
            if (value != watch->value_) [[unlikely]] {
                Note(*watch, value, now);
                news = true;
            }
        }
        ++rounds;
    } while (rounds < count && !news);
    roundHadNews_ = news;
    for (WatchedPort& watch : watches_)
        watch.reads_ += rounds;
    return rounds;
}

void PortWatch::Note(WatchedPort& watch, std::uint32_t value, Moment& now)
{
    const bool first = watch.value_ == WatchedPort::kNotRead;
    const std::uint32_t changed = value ^ static_cast<std::uint32_t>(watch.value_);
    if (!now)
        now = now_();
    watch.value_ = value;
    watch.answer_.clear();
    AppendPortAnswer(watch.answer_, watch.access_, value);
    watch.wasNew_ = true;
    watch.newAt_ = *now;
    if (first)
        return;
    watch.changedAtLastRead_ = true;
    ++watch.changes_;
    watch.changedBits_ = changed;
    watch.lastChange_ = *now;
    for (std::uint32_t bits = changed; bits != 0; bits &= bits - 1)
        ++watch.bitChanges_[static_cast<std::size_t>(std::countr_zero(bits))];
}

std::uint32_t MarkedBits(const WatchedPort& watch, PortWatch::Clock::time_point now,
                         PortWatch::Clock::duration markFor)
{
    if (!watch.LastChange())
        return 0;
    if (watch.ChangedAtLastRead() || now - *watch.LastChange() < markFor)
        return watch.ChangedBits();
    return 0;
}

std::string BitsText(const WatchedPort& watch)
{
    std::string text;
    text.reserve(static_cast<std::size_t>(watch.Bits() + watch.Bits() / 4));
    for (int bit = watch.Bits() - 1; bit >= 0; --bit) {
        text += (watch.Value() >> bit) & 1 ? '1' : '0';
        if (bit % 4 == 0 && bit != 0)
            text += ' ';
    }
    return text;
}

std::string WatchSentence(const WatchedPort& watch)
{
    std::string sentence = watch.Answer().empty() ? watch.Command() : watch.Answer();
    if (watch.Reads() == 0)
        return sentence + ", not read yet";
    sentence += ", bits ";
    sentence += BitsText(watch);
    sentence += ", ";
    sentence += std::to_string(watch.Changes());
    sentence += watch.Changes() == 1 ? " change" : " changes";
    return sentence;
}

} // namespace cardbench
