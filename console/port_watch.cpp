#include "port_watch.h"

#include "hex.h"
#include "port_command.h"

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
        // Back to back: the clock is read only for a change.
        std::optional<Clock::time_point> now;
        ReadAll(now);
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

void PortWatch::ReadAll(std::optional<Clock::time_point>& now)
{
    bool news = false;
    for (WatchedPort& watch : watches_)
        news |= Read(watch, now);
    roundHadNews_ = news;
    roundDue_ = false;
}

bool PortWatch::Read(WatchedPort& watch, std::optional<Clock::time_point>& now)
{
    const std::uint32_t value = RunPortAccess(watch.access);
    const bool first = watch.reads == 0;
    const std::uint32_t changed = value ^ watch.value;
    ++watch.reads;
    watch.changedAtLastRead = !first && changed != 0;
    if (!first && changed == 0)
        return false;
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
