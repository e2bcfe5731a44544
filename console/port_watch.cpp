#include "port_watch.h"

#include "hex.h"
#include "port_command.h"
#include "port_read.h"

#include <algorithm>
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

PortWatch::PortWatch(ClockFunction now) : now_(std::move(now)), nextRound_(now_()) {}

std::size_t PortWatch::Add(std::string_view command)
{
    WatchedPort watch;
    watch.bits = CheckWatchableRead(command);
    watch.access = *ParsePortAccess(command);
    watch.command = command;
    watches_.push_back(std::move(watch));
    roundDue_ = true;
    return watches_.size() - 1;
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
    if (interval < Clock::duration::zero() || interval > kLongestWatchInterval)
        throw std::out_of_range("a watch interval is from 0 to 10 seconds");
    // The next round keeps its start and takes the new length.
    nextRound_ += interval - interval_;
    interval_ = interval;
}

bool PortWatch::ReadIfDue()
{
    if (roundDue_) {
        ReadRound();
        return true;
    }
    if (interval_ == Clock::duration::zero()) {
        ReadRounds(1);
        return true;
    }
    std::optional<Clock::time_point> now = now_();
    if (*now < nextRound_)
        return false;
    ReadAll(now);
    // Rounds keep to their grid; one that comes late does not make the next
    // ones come early to catch up.
    nextRound_ += interval_;
    if (nextRound_ <= *now)
        nextRound_ = *now + interval_;
    return true;
}

void PortWatch::ReadRound()
{
    std::optional<Clock::time_point> now = now_();
    ReadAll(now);
    nextRound_ = *now + interval_;
}

// A read that changes nothing touches only the watch's counters.
inline bool PortWatch::Read(WatchedPort& watch, std::optional<Clock::time_point>& now)
{
    const std::uint32_t value = ReadPort(watch.access);
    const bool first = watch.reads++ == 0;
    if (!first && value == watch.value) [[likely]] {
        watch.changedAtLastRead = false;
        return false;
    }
    return Note(watch, value, first, now);
}

unsigned PortWatch::ReadRounds(unsigned count)
{
    if (count == 0)
        return 0;
    if (roundDue_) {
        ReadRound();
        return 1;
    }
    if (watches_.empty()) {
        roundHadNews_ = false;
        return count;
    }
    // Every watch has been read before (a new one makes a round due), and
    // the rounds end with the first change: until then, a read that changes
    // nothing only counts, and the counts are added once, at the end.
    for (WatchedPort& watch : watches_)
        watch.changedAtLastRead = false;
    // Reads that all take one library call (one width, all absolute or all
    // on cards: a watch of one port, say) have it chosen once, not per read.
    const PortAccess& front = watches_.front().access;
    const bool relative = front.card >= 0;
    const bool alike = std::all_of(watches_.begin(), watches_.end(), [&](const WatchedPort& watch) {
        return watch.access.width == front.width && (watch.access.card >= 0) == relative;
    });
    using Width = PortAccess::Width;
    unsigned rounds = 0;
    if (!alike)
        rounds = RoundsWith<&ReadPort>(count);
    else if (front.width == Width::Byte)
        rounds = relative ? RoundsWith<&ReadPortAs<Width::Byte, true>>(count) : RoundsWith<&ReadPortAs<Width::Byte, false>>(count);
    else if (front.width == Width::Word)
        rounds = relative ? RoundsWith<&ReadPortAs<Width::Word, true>>(count) : RoundsWith<&ReadPortAs<Width::Word, false>>(count);
    else
        rounds = relative ? RoundsWith<&ReadPortAs<Width::Long, true>>(count) : RoundsWith<&ReadPortAs<Width::Long, false>>(count);
    for (WatchedPort& watch : watches_)
        watch.reads += rounds;
    return rounds;
}

template <auto read>
unsigned PortWatch::RoundsWith(unsigned count)
{
    // The loop keeps its state in locals, which the library call cannot touch.
    std::optional<Clock::time_point> now; // read from the clock for a change
    WatchedPort* const first = watches_.data();
    WatchedPort* const last = first + watches_.size();
    bool news = false;
    unsigned rounds = 0;
    do {
        for (WatchedPort* watch = first; watch != last; ++watch) {
            const std::uint32_t value = read(watch->access);
            if (value != watch->value) [[unlikely]]
                news |= Note(*watch, value, false, now);
        }
        ++rounds;
    } while (rounds < count && !news);
    roundHadNews_ = news;
    return rounds;
}

void PortWatch::ReadAll(std::optional<Clock::time_point>& now)
{
    bool news = false;
    for (WatchedPort& watch : watches_)
        news |= Read(watch, now);
    roundHadNews_ = news;
    roundDue_ = false;
}

bool PortWatch::Note(WatchedPort& watch, std::uint32_t value, bool first,
                     std::optional<Clock::time_point>& now)
{
    const std::uint32_t changed = value ^ watch.value;
    watch.changedAtLastRead = !first;
    if (!now)
        now = now_();
    watch.value = value;
    watch.answer.clear();
    AppendPortAnswer(watch.answer, watch.access, value);
    if (first) {
        watch.firstRead = *now;
        return true;
    }
    ++watch.changes;
    watch.changedBits = changed;
    watch.lastChange = *now;
    for (std::uint32_t bits = changed; bits != 0; bits &= bits - 1)
        ++watch.bitChanges[static_cast<std::size_t>(std::countr_zero(bits))];
    return true;
}

std::uint32_t MarkedBits(const WatchedPort& watch, PortWatch::Clock::time_point now,
                         PortWatch::Clock::duration markFor)
{
    if (!watch.lastChange)
        return 0;
    if (watch.changedAtLastRead || now - *watch.lastChange < markFor)
        return watch.changedBits;
    return 0;
}

std::string BitsText(const WatchedPort& watch)
{
    std::string text;
    text.reserve(static_cast<std::size_t>(watch.bits + watch.bits / 4));
    for (int bit = watch.bits - 1; bit >= 0; --bit) {
        text += (watch.value >> bit) & 1 ? '1' : '0';
        if (bit % 4 == 0 && bit != 0)
            text += ' ';
    }
    return text;
}

std::string WatchSentence(const WatchedPort& watch)
{
    std::string sentence = watch.answer.empty() ? watch.command : watch.answer;
    if (watch.reads == 0)
        return sentence + ", not read yet";
    sentence += ", bits ";
    sentence += BitsText(watch);
    sentence += ", ";
    sentence += std::to_string(watch.changes);
    sentence += watch.changes == 1 ? " change" : " changes";
    return sentence;
}

} // namespace cardbench
