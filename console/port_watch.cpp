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

// The answer's value: the hex digits after its operator.
std::uint32_t AnswerValue(std::string_view answer)
{
    const auto operatorAt = answer.find('>');
    std::uint32_t value = 0;
    for (char c : answer.substr(operatorAt + 1))
        value = value * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10);
    return value;
}

} // namespace

int CheckWatchableRead(std::string_view text)
{
    // The numbers convert in the order a typed command converts them, so the
    // error names the same text the history would.
    std::string_view rest = text;
    if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
        ParseHex(rest.substr(0, plus));
        rest.remove_prefix(plus + 1);
    }
    const auto operatorAt = rest.find_first_of("<>");
    if (operatorAt == std::string_view::npos)
        throw std::invalid_argument(Quoted(text) +
                                    " has no operator: only a read, PORT>VALUE, can be watched");
    if (rest[operatorAt] == '<')
        throw std::invalid_argument(Quoted(text) +
                                    " is a write: only a read, PORT>VALUE, can be watched");
    ParseHex(rest.substr(0, operatorAt));
    const std::string_view valueText = rest.substr(operatorAt + 1);
    ParseHex(valueText);
    // The width rule of the language: two characters a byte, five or more a long.
    return valueText.size() <= 2 ? 8 : valueText.size() <= 4 ? 16 : 32;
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
    const Clock::time_point now = now_();
    if (now < nextRound_)
        return false;
    ReadAll(now);
    // Rounds keep to their grid; one that comes late does not make the next
    // ones come early to catch up.
    nextRound_ += interval_;
    if (nextRound_ <= now)
        nextRound_ = now + interval_;
    return true;
}

void PortWatch::ReadRound()
{
    const Clock::time_point now = now_();
    ReadAll(now);
    nextRound_ = now + interval_;
}

void PortWatch::ReadAll(Clock::time_point now)
{
    for (WatchedPort& watch : watches_)
        Read(watch, now);
    roundDue_ = false;
}

void PortWatch::Read(WatchedPort& watch, Clock::time_point now)
{
    watch.answer = ExecutePortCommand(watch.command);
    const std::uint32_t value = AnswerValue(watch.answer);
    const std::uint32_t changed = watch.reads == 0 ? 0 : value ^ watch.value;
    ++watch.reads;
    watch.lastRead = now;
    watch.value = value;
    watch.changedAtLastRead = changed != 0;
    if (changed == 0)
        return;
    ++watch.changes;
    watch.changedBits = changed;
    watch.lastChange = now;
    for (std::uint32_t bits = changed; bits != 0; bits &= bits - 1)
        ++watch.bitChanges[static_cast<std::size_t>(std::countr_zero(bits))];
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
