#include "vcd_trace.h"

#include <hex.h>
#include <port_command.h>
#include <port_watch.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>
#include <utility>

namespace cardbench {

namespace {

// Bytes buffered before Record writes them itself.
constexpr std::size_t kFlushAt = 64 * 1024;

int Bits(PortAccess::Width width)
{
    return width == PortAccess::Width::Byte ? 8 : width == PortAccess::Width::Word ? 16 : 32;
}

std::uint32_t Mask(int bits)
{
    return bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}

// A wire's identifier code: printable characters from '!' to '~', as short
// as the count allows (94 wires take one character each).
std::string Code(std::size_t number)
{
    std::string code;
    do {
        code += static_cast<char>('!' + number % 94);
        number /= 94;
    } while (number != 0);
    return code;
}

std::string NameOf(const PortAccess& access)
{
    std::string name = "p";
    if (access.card >= 0) {
        AppendHex(name, static_cast<std::uint32_t>(access.card));
        name += '_';
    }
    AppendHex(name, access.port);
    if (access.width != PortAccess::Width::Byte)
        name += '_' + std::to_string(Bits(access.width));
    return name;
}

// The read's access, checked to be a watchable read (throws as
// CheckWatchableRead does).
PortAccess ReadAccess(std::string_view read)
{
    CheckWatchableRead(read);
    return *ParsePortAccess(read);
}

std::string Today()
{
    const std::time_t now = std::time(nullptr);
    char text[64] = "";
    if (const std::tm* utc = std::gmtime(&now))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", utc);
    return text;
}

} // namespace

std::string TraceName(std::string_view read)
{
    return NameOf(ReadAccess(read));
}

VcdTrace::~VcdTrace()
{
    Close();
}

VcdTrace::VcdTrace(VcdTrace&& other) noexcept
{
    *this = std::move(other);
}

VcdTrace& VcdTrace::operator=(VcdTrace&& other) noexcept
{
    if (this != &other) {
        Close();
        path_ = std::move(other.path_);
        file_ = std::exchange(other.file_, nullptr);
        kept_ = other.kept_;
        buffer_ = std::move(other.buffer_);
        ports_ = std::move(other.ports_);
        codes_ = std::move(other.codes_);
        start_ = other.start_;
        lastTime_ = other.lastTime_;
        started_ = std::exchange(other.started_, false);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool VcdTrace::Open(const std::filesystem::path& path)
{
    *this = VcdTrace(); // closes a file still open
    path_ = path;
#ifdef _WIN32
    file_ = _wfopen(path.c_str(), L"wb");
#else
    file_ = std::fopen(path.c_str(), "wb");
#endif
    if (file_ == nullptr) {
        error_ = std::strerror(errno);
        return false;
    }
    // Unbuffered: Flush's one fwrite is the write, and its error is known
    // at once, with the number of bytes that made it.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    return true;
}

bool VcdTrace::Start(std::span<const Port> ports, Clock::time_point start)
{
    if (Failed())
        return false;
    if (!IsOpen() || started_) {
        error_ = started_ ? "recording has already started" : "the trace file is not open";
        return false;
    }
    // Every read checked (it throws) before a line is made.
    std::vector<PortAccess> accesses;
    for (const Port& port : ports)
        accesses.push_back(ReadAccess(port.read));
    std::string& text = buffer_;
    text += "$date\n\t" + Today() + "\n$end\n";
    text += "$version\n\tcardbench\n$end\n";
    text += "$timescale 1 us $end\n";
    text += "$scope module cardbench $end\n";
    for (const PortAccess& access : accesses) {
        Wires wires;
        wires.card = access.card;
        wires.port = access.port;
        wires.bits = Bits(access.width);
        wires.firstWire = codes_.size();
        const std::string name = NameOf(access);
        for (int bit = 0; bit < wires.bits; ++bit)
            codes_.push_back(Code(codes_.size()));
        // Most significant first, as a viewer lists them.
        for (int bit = wires.bits - 1; bit >= 0; --bit)
            text += "$var wire 1 " + codes_[wires.firstWire + static_cast<std::size_t>(bit)] +
                    ' ' + name + " [" + std::to_string(bit) + "] $end\n";
        ports_.push_back(std::move(wires));
    }
    text += "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n";
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        Wires& wires = ports_[i];
        if (const auto& value = ports[i].value) {
            wires.value = *value & Mask(wires.bits);
            wires.known = true;
            WriteBits(wires, wires.value, Mask(wires.bits));
        } else {
            WriteUnknown(wires);
        }
    }
    text += "$end\n";
    start_ = start;
    lastTime_ = 0;
    started_ = true;
    return Flush();
}

std::optional<std::size_t> VcdTrace::Find(std::string_view read) const
{
    std::optional<PortAccess> access;
    try {
        access = ParsePortAccess(read);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!access || access->write)
        return std::nullopt;
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        const Wires& wires = ports_[i];
        if (wires.card == access->card && wires.port == access->port &&
            wires.bits == Bits(access->width))
            return i;
    }
    return std::nullopt;
}

bool VcdTrace::Record(std::size_t port, Clock::time_point time, std::uint32_t value)
{
    if (Failed())
        return false;
    if (!started_ || port >= ports_.size())
        return true;
    Wires& wires = ports_[port];
    const std::uint32_t mask = Mask(wires.bits);
    value &= mask;
    const std::uint32_t changed = wires.known ? value ^ wires.value : mask;
    if (changed == 0)
        return true;
    WriteTime(time);
    WriteBits(wires, value, changed);
    wires.value = value;
    wires.known = true;
    return buffer_.size() < kFlushAt || Flush();
}

bool VcdTrace::Unwatched(std::size_t port, Clock::time_point time)
{
    if (Failed())
        return false;
    if (!started_ || port >= ports_.size() || !ports_[port].known)
        return true;
    WriteTime(time);
    WriteUnknown(ports_[port]);
    ports_[port].known = false;
    return buffer_.size() < kFlushAt || Flush();
}

void VcdTrace::WriteTime(Clock::time_point time)
{
    const auto since = time > start_ ? time - start_ : Clock::duration::zero();
    const auto micro = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(since).count());
    if (lastTime_ && micro <= *lastTime_)
        return;
    buffer_ += '#';
    buffer_ += std::to_string(micro);
    buffer_ += '\n';
    lastTime_ = micro;
}

void VcdTrace::WriteBits(const Wires& wires, std::uint32_t value, std::uint32_t which)
{
    for (std::uint32_t bits = which; bits != 0; bits &= bits - 1) {
        const auto bit = static_cast<std::size_t>(std::countr_zero(bits));
        buffer_ += (value >> bit) & 1 ? '1' : '0';
        buffer_ += codes_[wires.firstWire + bit];
        buffer_ += '\n';
    }
}

void VcdTrace::WriteUnknown(const Wires& wires)
{
    for (std::size_t bit = 0; bit < static_cast<std::size_t>(wires.bits); ++bit) {
        buffer_ += 'x';
        buffer_ += codes_[wires.firstWire + bit];
        buffer_ += '\n';
    }
}

bool VcdTrace::Flush()
{
    if (Failed())
        return false;
    if (buffer_.empty() || !IsOpen())
        return true;
    errno = 0;
    const std::size_t written = std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
    if (written != buffer_.size() || std::fflush(file_) != 0)
        return Fail(errno != 0 ? errno : EIO);
    kept_ += written;
    buffer_.clear();
    return true;
}

bool VcdTrace::Fail(int error)
{
    error_ = std::strerror(error);
    buffer_.clear();
    std::fclose(file_);
    file_ = nullptr;
    // A write that stopped part-way leaves part of a line, which a reader
    // could take for a value or a time: the file keeps only whole writes.
    // (A device, /dev/full say, has no size to cut: that fails, harmlessly.)
    std::error_code ignored;
    if (std::filesystem::is_regular_file(path_, ignored))
        std::filesystem::resize_file(path_, kept_, ignored);
    return false;
}

bool VcdTrace::Close(std::optional<Clock::time_point> end)
{
    if (!IsOpen())
        return !Failed();
    if (end && started_)
        WriteTime(*end);
    const bool flushed = Flush();
    if (file_ != nullptr) {
        if (std::fclose(file_) != 0 && flushed) {
            file_ = nullptr;
            error_ = std::strerror(errno);
            return false;
        }
        file_ = nullptr;
    }
    return flushed;
}

} // namespace cardbench
