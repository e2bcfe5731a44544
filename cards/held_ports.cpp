/*
 * Collects port ranges that already have a holder, from a fixed table and from sysfs text files,
 * and finds the first one that a given range overlaps. SysfsHeldRanges feeds each PNP device's
 * resources through PnpIoRanges and each serial line through SerialLinePorts; both rely on IoRange
 * to turn first and last port into first and count. A missing resources or port file adds no range
 * and raises no error.
 */
#include "held_ports.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace lorvan {
namespace {

namespace fs = std::filesystem;

// A hex number as the kernel prints it with %#llx: "0x3f8", or "0".
bool HexNumber(std::string_view text, std::uint64_t& value)
{
    // from_chars takes no 0x prefix, so it is cut first. A bare "0x" keeps it and fails below,
    // where the digits must fill the whole text.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return !text.empty() && ec == std::errc() && ptr == text.data() + text.size();
}

std::string FileText(const fs::path& file)
{
    // A file that cannot be opened reads as empty text, not as an error.
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A range in I/O space, clipped to it; nothing if it lies wholly outside or is inverted.
bool IoRange(std::uint64_t first, std::uint64_t last, PortRange& range)
{
    if (last < first || first >= kPortSpace)
        return false;
    // Clipping comes before the count is taken, so that last - first + 1 cannot wrap and fits 32
    // bits.
    if (last >= kPortSpace)
        last = kPortSpace - 1;
    range = {static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last - first + 1)};
    return true;
}

// The ports of a registered serial line, or nothing: a UART at I/O ports
// takes 8 of them; type 0 is a line the kernel set up where it found no UART.
bool SerialLinePorts(const fs::path& tty, PortRange& range)
{
    std::uint64_t port = 0;
    std::string text = FileText(tty / "port");
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    if (!HexNumber(text, port) || port == 0)
        return false;
    std::ifstream type(tty / "type");
    int number = -1;
    // Reading text that is no number also stores 0, hence the test that the read succeeded.
    if (type >> number && number == 0)
        return false; // an unreadable type counts as a UART
    // 3F8h gives 3F8h-3FFh. For a port so high that + 7 wraps, last falls below first and IoRange
    // refuses it.
    return IoRange(port, port + 7, range);
}

} // namespace

const std::vector<HeldRange>& FixedLegacyRanges()
{
    // Built once, at the first call; the reference stays valid afterwards. 3F0h with count 8 ends
    // at 3F7h, so a serial port at 3F8h is not caught by this table.
    static const std::vector<HeldRange> ranges{
        // Below 100h every port is the system board's, aliases included.
        {{0x000, 0x20}, "the DMA controller"},
        {{0x020, 0x20}, "the interrupt controller (PIC)"},
        {{0x040, 0x20}, "the timer (PIT)"},
        {{0x060, 0x10}, "the keyboard controller and the NMI status port"},
        {{0x070, 0x10}, "the RTC and CMOS (and the NMI mask)"},
        {{0x080, 0x20}, "the DMA page registers, the POST code port and port 92h (A20, reset)"},
        {{0x0A0, 0x20}, "the second interrupt controller"},
        {{0x0C0, 0x20}, "the second DMA controller"},
        {{0x0E0, 0x10}, "the system board's ports E0h-EFh"},
        {{0x0F0, 0x10}, "the FPU"},
        {{0x170, 8}, "the secondary IDE channel"},
        {{0x1F0, 8}, "the primary IDE channel"},
        {{0x376, 1}, "the secondary IDE channel's control port"},
        {{0x3B0, 0x30}, "the VGA ports"},
        {{0x3F0, 8}, "the floppy controller and the primary IDE channel's control port"},
        {{0x4D0, 2}, "the interrupt controllers' edge/level registers (ELCR)"},
        {{0xCF8, 8}, "PCI configuration access and the reset control register"},
    };
    return ranges;
}

std::vector<PortRange> PnpIoRanges(std::string_view resources)
{
    std::vector<PortRange> ranges;
    std::istringstream lines{std::string(resources)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string type, span, more;
        if (!(words >> type >> span) || type != "io" || (words >> more && more == "window"))
            continue; // "io disabled" leaves span "disabled", which does not parse
        const auto dash = span.find('-');
        std::uint64_t first = 0, last = 0;
        PortRange range;
        // "0x3f8-0x3ff" is split at the dash into 3F8h and 3FFh and stored as first 3F8h, count 8.
        if (dash != std::string::npos && HexNumber(std::string_view(span).substr(0, dash), first) &&
            HexNumber(std::string_view(span).substr(dash + 1), last) && IoRange(first, last, range))
            ranges.push_back(range);
    }
    return ranges;
}

std::vector<HeldRange> SysfsHeldRanges(const std::string& sysfsRoot)
{
    std::vector<HeldRange> held;
    std::error_code ec;
    // With ec given, a directory that cannot be opened makes an empty loop rather than an
    // exception.
    for (const auto& entry : fs::directory_iterator(fs::path(sysfsRoot) / "bus" / "pnp" / "devices", ec)) {
        const fs::path dir = entry.path();
        std::string id = FileText(dir / "id");
        if (const auto end = id.find('\n'); end != std::string::npos)
            id.resize(end);
        std::error_code link;
        const std::string driver = fs::read_symlink(dir / "driver", link).filename().string();
        const std::string holder = "the PNP device " + dir.filename().string() + " (" + (id.empty() ? "" : id + ", ") +
                                   (link ? std::string("no driver yet") : "driver " + driver) + ")";
        for (const PortRange& range : PnpIoRanges(FileText(dir / "resources")))
            held.push_back({range, holder});
    }
    for (const auto& entry : fs::directory_iterator(fs::path(sysfsRoot) / "class" / "tty", ec)) {
        const std::string name = entry.path().filename().string();
        PortRange range;
        // A UART that PNP lists too is held twice; FirstOverlap then names the PNP device, which
        // was added first.
        if (name.rfind("ttyS", 0) == 0 && SerialLinePorts(entry.path(), range))
            held.push_back({range, "the serial line " + name});
    }
    return held;
}

const HeldRange* FirstOverlap(const std::vector<HeldRange>& held, const PortRange& range)
{
    // The ends are exclusive: 3F0h + 8 is 3F8h, so a range that starts at 3F8h does not overlap.
    // The result points into held and lives no longer than its elements.
    for (const HeldRange& h : held)
        if (range.first < h.ports.first + h.ports.count && h.ports.first < range.first + range.count)
            return &h;
    return nullptr;
}

} // namespace lorvan
