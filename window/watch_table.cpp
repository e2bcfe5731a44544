#include "watch_table.h"

#include "hex.h"

#include <algorithm>

namespace cardbench {

namespace {

using Clock = PortWatch::Clock;

// At interval 0, reads between two looks at the clock: a look costs about
// what a read of the stand-in does.
constexpr unsigned kReadsPerLook = 64;
// And at most this many reads in one tick, whatever the clock says.
constexpr unsigned kMostReadsPerTick = 1u << 16;

// The bits by number, most significant first: "7 1 0".
std::string BitNumbers(std::uint32_t bits)
{
    std::string text;
    for (int bit = 31; bit >= 0; --bit) {
        if (!((bits >> bit) & 1u))
            continue;
        if (!text.empty())
            text += ' ';
        text += std::to_string(bit);
    }
    return text;
}

} // namespace

std::string_view WatchColumnTitle(WatchColumn column)
{
    switch (column) {
    case WatchColumn::Read:
        return "Read";
    case WatchColumn::Value:
        return "Value";
    case WatchColumn::Bits:
        return "Bits";
    case WatchColumn::JustChanged:
        return "Just changed";
    case WatchColumn::Changes:
        return "Changes";
    }
    return {};
}

std::string_view WatchWarning()
{
    return "Every watched read is a real port read, repeated: where reading a port acknowledges an "
           "interrupt or takes a byte from a FIFO, each read does it again.";
}

WatchTable::WatchTable(PortWatch::ClockFunction now) : watch_(std::move(now)) {}

WatchTable::Added WatchTable::Watch(std::string_view read)
{
    const PortWatch::Added added = watch_.Add(read);
    if (added.added) {
        Shown row;
        row.cells[int(WatchColumn::Read)] = watch_.Watches()[added.index].Command();
        row.sentence = WatchSentence(watch_.Watches()[added.index]);
        rows_.push_back(std::move(row));
        tracePorts_.push_back(std::nullopt); // not declared in a recording already started
        refreshDue_ = true;
    }
    return {added.index, added.added};
}

std::optional<std::size_t> WatchTable::RowOf(std::string_view read) const
{
    CheckWatchableRead(read);
    const PortAccess access = *ParsePortAccess(read);
    const std::vector<WatchedPort>& watches = watch_.Watches();
    for (std::size_t row = 0; row < watches.size(); ++row) {
        if (SameWatchedPort(watches[row].Access(), access))
            return row;
    }
    return std::nullopt;
}

std::optional<std::size_t> WatchTable::Stop(std::size_t row)
{
    if (row >= rows_.size())
        return rows_.empty() ? std::nullopt : std::optional<std::size_t>(std::min(row, rows_.size() - 1));
    if (trace_ && tracePorts_[row])
        trace_->Unwatched(*tracePorts_[row], watch_.Now());
    watch_.Remove(row);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
    tracePorts_.erase(tracePorts_.begin() + static_cast<std::ptrdiff_t>(row));
    if (rows_.empty())
        return std::nullopt;
    return std::min(row, rows_.size() - 1);
}

void WatchTable::StopAll()
{
    if (trace_) {
        // Nothing is watched any more: the recording ends here.
        trace_->Close(watch_.Now());
        trace_.reset();
    }
    watch_.Clear();
    rows_.clear();
    tracePorts_.clear();
}

bool WatchTable::StartRecording(const std::filesystem::path& path, std::string& error)
{
    if (trace_ && !StopRecording(error))
        return false;
    auto trace = std::make_unique<VcdTrace>();
    std::vector<VcdTrace::Port> ports;
    for (const WatchedPort& port : watch_.Watches()) {
        ports.push_back({port.Command(), port.Reads() > 0 ? std::optional<std::uint32_t>(port.Value())
                                                          : std::nullopt});
    }
    if (!trace->Open(path) || !trace->Start(ports, watch_.Now())) {
        error = trace->Error();
        return false;
    }
    for (std::size_t row = 0; row < tracePorts_.size(); ++row)
        tracePorts_[row] = row;
    trace_ = std::move(trace);
    return true;
}

bool WatchTable::StopRecording(std::string& error)
{
    if (!trace_)
        return true;
    const bool closed = trace_->Close(watch_.Now());
    if (!closed)
        error = trace_->Error();
    trace_.reset();
    std::fill(tracePorts_.begin(), tracePorts_.end(), std::nullopt);
    return closed;
}

void WatchTable::RecordNews()
{
    if (!trace_ || !watch_.LastRoundHadNews())
        return;
    const std::vector<WatchedPort>& watches = watch_.Watches();
    for (std::size_t row = 0; row < watches.size(); ++row) {
        if (watches[row].WasNew() && tracePorts_[row])
            trace_->Record(*tracePorts_[row], watches[row].NewAt(), watches[row].Value());
    }
}

void WatchTable::SetInterval(Clock::duration interval)
{
    watch_.SetInterval(interval);
}

bool WatchTable::ReadDue()
{
    if (watch_.Interval() != Clock::duration::zero()) {
        if (!watch_.ReadIfDue())
            return false;
        RecordNews();
        return true;
    }
    // As fast as possible, but in short batches: between two ticks the
    // window takes its input, so a typed command waits no longer than one.
    const Clock::time_point end = watch_.Now() + kBatchTime;
    const auto perLook = std::max(1u, kReadsPerLook / unsigned(rows_.size()));
    const unsigned mostRounds = std::max(1u, kMostReadsPerTick / unsigned(rows_.size()));
    unsigned rounds = 0;
    // Each call ends at the first round with news, so a recording sees
    // every change.
    do {
        rounds += watch_.ReadRounds(perLook);
        RecordNews();
    } while (rounds < mostRounds && watch_.Now() < end);
    return true;
}

WatchTickResult WatchTable::Tick()
{
    WatchTickResult result;
    if (rows_.empty())
        return result;
    try {
        if (ReadDue())
            readSinceRefresh_ = true;
    } catch (...) {
        // The driver refused a read: the watch stops rather than report the
        // same error at every round.
        result.failure = std::current_exception();
        StopAll();
        return result;
    }
    const Clock::time_point now = watch_.Now();
    if (refreshDue_ || now - lastRefresh_ >= kRefreshEvery || (markOff_ && now >= *markOff_)) {
        markOff_.reset();
        for (std::size_t row = 0; row < rows_.size(); ++row) {
            if (const unsigned columns = Refresh(row, now))
                result.changed.push_back({row, columns});
        }
        refreshDue_ = false;
        readSinceRefresh_ = false;
        lastRefresh_ = now;
        // The file follows at the same pace, so a recording cut short
        // still holds all but the last moment.
        if (trace_ && !trace_->Flush()) {
            result.recordingFailed = trace_->Error();
            trace_.reset();
            std::fill(tracePorts_.begin(), tracePorts_.end(), std::nullopt);
        }
    }
    result.next = NextTick(now);
    return result;
}

unsigned WatchTable::Refresh(std::size_t row, Clock::time_point now)
{
    const WatchedPort& port = watch_.Watches()[row];
    Shown& shown = rows_[row];
    if (port.Reads() == 0)
        return 0; // as Watch made it
    std::array<std::string, kWatchColumnCount> cells;
    shown.marked = cardbench::MarkedBits(port, now, kMarkFor);
    // A mark that goes off with time, not with a read, needs a tick then.
    if (shown.marked != 0 && !port.ChangedAtLastRead()) {
        const Clock::time_point off = *port.LastChange() + kMarkFor;
        markOff_ = markOff_ ? std::min(*markOff_, off) : off;
    }
    cells[int(WatchColumn::Read)] = port.Answer();
    cells[int(WatchColumn::Value)] = FormatHex(port.Value(), port.Bits() / 4);
    cells[int(WatchColumn::Bits)] = BitsText(port);
    cells[int(WatchColumn::JustChanged)] = BitNumbers(shown.marked);
    cells[int(WatchColumn::Changes)] = std::to_string(port.Changes());
    unsigned columns = 0;
    for (int column = 0; column < kWatchColumnCount; ++column) {
        if (cells[std::size_t(column)] != shown.cells[std::size_t(column)]) {
            shown.cells[std::size_t(column)] = std::move(cells[std::size_t(column)]);
            columns |= 1u << column;
        }
    }
    shown.value = port.Value();
    shown.read = true;
    if (columns & ~(1u << int(WatchColumn::JustChanged)))
        shown.sentence = WatchSentence(port);
    return columns;
}

std::optional<Clock::duration> WatchTable::NextTick(Clock::time_point now) const
{
    if (rows_.empty())
        return std::nullopt;
    if (watch_.Interval() == Clock::duration::zero())
        return Clock::duration::zero();
    // The next round exactly, not a timer's period: a tick that comes a
    // little early finds the round not due and asks again for the rest.
    Clock::time_point next = watch_.NextRound();
    if (readSinceRefresh_)
        next = std::min(next, lastRefresh_ + kRefreshEvery);
    if (markOff_)
        next = std::min(next, *markOff_);
    return std::max(Clock::duration::zero(), next - now);
}

const std::string& WatchTable::Cell(std::size_t row, WatchColumn column) const
{
    return rows_[row].cells[std::size_t(column)];
}

const std::string& WatchTable::Sentence(std::size_t row) const
{
    return rows_[row].sentence;
}

} // namespace cardbench
