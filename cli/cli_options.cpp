/*
 * Turns the argument list into a CliOptions and builds the help and version texts. ParseArguments
 * walks the arguments once, left to right, and returns at the first error, --help or --version;
 * what depends on several arguments together, such as --every without a --watch, is checked after
 * the walk. Times pass through ParseSeconds as exact nanoseconds and are then held against their
 * limits. SecondsText and DecimalSeconds turn such limits back into text, so that the --every
 * error and the help quote the constants themselves.
 */
#include "cli_options.h"

#include <conversion_error.h>
#include <hex.h>
#include <port_watch.h>

#include <algorithm>
#include <cstdint>

namespace cardbench::cli {

namespace {

// A decimal number of seconds: digits with at most one decimal point, no
// sign, exponent or blank, as exact nanoseconds; none for other text. The
// value comes from the digits alone, never a double, so the caller checks
// its range on the exact value: 0.0001 is 100 us on every floating-point
// unit, and 10.00000000000000001 is more than 10 s. Past the ninth decimal
// it rounds up, so that a time never comes out shorter than asked. A value
// past kTooLong stays there.
constexpr std::int64_t kTooLong = 4'000'000'000'000'000'000; // ns, some 127 years

// Splits the text at its first point and feeds the digits of both parts into one integer, always
// with nine decimals, so the result is already in nanoseconds: 0.05 gives 50,000,000.
std::optional<std::chrono::nanoseconds> ParseSeconds(std::string_view text)
{
    // Without a point, find returns npos and min turns that into the length: whole is then the
    // entire text and fraction is empty. The same clamp below keeps substr from starting past the
    // end.
    const std::size_t point = std::min(text.find('.'), text.size());
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = text.substr(std::min(point + 1, text.size()));
    const auto digits = [](std::string_view part) {
        return part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // A second point stays in fraction and fails the digit test, so 1.2.3 is refused. One side may
    // be empty, as in "5." or ".5", but not both, which rules out "" and ".".
    if (!digits(whole) || !digits(fraction) || whole.size() + fraction.size() == 0)
        return std::nullopt;
    std::int64_t nanoseconds = 0;
    const auto push = [&nanoseconds](int digit) {
        // The test comes before the multiplication, so nothing overflows: below kTooLong / 10 the
        // result is at most kTooLong - 1. Once at kTooLong, each further digit leaves it there.
        nanoseconds = nanoseconds >= kTooLong / 10 ? kTooLong : nanoseconds * 10 + digit;
    };
    for (const char digit : whole)
        push(digit - '0');
    // Pads a short fraction with zeros to nine places, which scales the whole part too: 2.5
    // becomes 2, then 25, then eight zeros, giving 2,500,000,000.
    for (std::size_t i = 0; i < 9; ++i)
        push(i < fraction.size() ? fraction[i] - '0' : 0);
    // Looks from the tenth decimal on for a digit other than 0. 10.00000000000000001 becomes
    // 10,000,000,001 ns, while ten zeros after the point add nothing. The last condition keeps a
    // capped value from passing kTooLong.
    if (fraction.size() > 9 && fraction.find_first_not_of('0', 9) != std::string_view::npos &&
        nanoseconds < kTooLong)
        ++nanoseconds;
    return std::chrono::nanoseconds(nanoseconds);
}

// Whole seconds only; a fraction is dropped. DecimalSeconds adds it back where it matters.
std::string SecondsText(std::chrono::nanoseconds time)
{
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(time).count());
}

// "0.05" for 50 ms: the seconds with as many decimals as they need.
std::string DecimalSeconds(std::chrono::nanoseconds time)
{
    std::string text = SecondsText(time);
    // Adding 1,000,000,000 and then cutting the first character keeps the leading zeros: 50 ms
    // gives 1050000000, then 050000000, and without its trailing zeros 05. This holds for times of
    // zero or more.
    std::string fraction = std::to_string(time.count() % 1'000'000'000 + 1'000'000'000).substr(1);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    return fraction.empty() ? text : text + '.' + fraction;
}

} // namespace

// The commands, watches and trace file name in the result are views into the argument strings, so
// those strings must outlive the returned options.
CliOptions ParseArguments(std::span<const char* const> args)
{
    CliOptions options;
    // Returns a copy of the options with whatever was read before the error still in it, so a
    // caller has to look at action first.
    const auto usageError = [&options](std::string message) {
        options.action = CliOptions::Action::UsageError;
        options.error = std::move(message);
        return options;
    };
    bool optionsEnded = false;
    bool everyGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view text(args[i]);
        // A lone "-" and an empty argument are shorter than two characters and so count as
        // commands. After "--" everything does, including text such as --cards or a second "--".
        if (optionsEnded || text.size() < 2 || text[0] != '-') {
            options.commands.push_back(text);
        } else if (text == "--") {
            optionsEnded = true;
        } else if (text == "--cards") {
            options.cards = true;
        } else if (text == "--wait" || text == "--wait-data") {
            // An option with a value takes the next argument as it stands, even one that begins
            // with "-": --vcd --cards names a file called --cards and asks for no survey. Only a
            // missing argument is caught here; the ++i below keeps the value from being read again
            // as an argument of its own.
            if (i + 1 == args.size())
                return usageError("option '" + std::string(text) + "' needs a card number");
            const std::string_view card(args[++i]);
            try {
                const auto kind = text == "--wait" ? WaitRequest::Kind::Plain
                                                   : WaitRequest::Kind::Data;
                // ParseHex throws before push_back runs, so a card that does not convert adds no
                // wait.
                options.waits.push_back({kind, ParseHex(card)});
            } catch (const ConversionError& error) {
                return usageError(std::string(text) + ": " + error.what());
            }
        } else if (text == "--timeout") {
            if (i + 1 == args.size())
                return usageError("option '--timeout' needs a number of seconds");
            const std::string_view seconds(args[++i]);
            options.timeout = ParseSeconds(seconds);
            // A number too large for ParseSeconds arrives as kTooLong, 4e18 ns, which is above the
            // 1e18 ns of kLongestTimeout and so is refused here too. A tiny value such as
            // 0.0000000001 was rounded up to 1 ns and passes as above 0.
            if (!options.timeout || *options.timeout <= std::chrono::nanoseconds::zero() ||
                *options.timeout > kLongestTimeout)
                return usageError("--timeout: '" + std::string(seconds) +
                                  "' is not a number of seconds above 0");
        } else if (text == "--watch") {
            if (i + 1 == args.size())
                return usageError("option '--watch' needs a read command");
            const std::string_view command(args[++i]);
            try {
                // Called only for its exception: a command that may not be watched is reported
                // here, before anything runs, and never reaches the list.
                CheckWatchableRead(command);
            } catch (const std::exception& error) {
                return usageError("--watch: " + std::string(error.what()));
            }
            options.watches.push_back(command);
        } else if (text == "--every") {
            if (i + 1 == args.size())
                return usageError("option '--every' needs a number of seconds");
            const std::string_view seconds(args[++i]);
            // The watch's own limits, checked here so that nothing runs
            // before the run would be refused.
            const auto every = ParseSeconds(seconds);
            if (!every || !IsWatchInterval(*every))
                return usageError("--every: '" + std::string(seconds) +
                                  "' is not a number of seconds from 0 to " +
                                  SecondsText(kLongestWatchInterval));
            options.every = *every;
            // options.every starts out with the default, so its value cannot tell whether --every
            // was given; the check after the loop needs this flag.
            everyGiven = true;
        } else if (text == "--vcd") {
            if (i + 1 == args.size())
                return usageError("option '--vcd' needs a file name");
            options.vcd = args[++i];
        } else if (text == "--help") {
            // Returns at once, so later arguments are not looked at: --help --bogus shows the
            // help, while --bogus --help is a usage error.
            options.action = CliOptions::Action::Help;
            return options;
        } else if (text == "--version") {
            options.action = CliOptions::Action::Version;
            return options;
        } else {
            return usageError("unknown option '" + std::string(text) + "'");
        }
    }
    // These checks wait for the end of the loop because --every and --vcd may come before the
    // --watch they need.
    if (everyGiven && options.watches.empty())
        return usageError("option '--every' needs a --watch");
    if (options.vcd && options.watches.empty())
        return usageError("option '--vcd' needs a --watch");
    // --timeout is not among the conditions: --timeout 5 alone still reads standard input, whereas
    // a wait or a watch alone does not.
    if (options.commands.empty() && !options.cards && options.waits.empty() &&
        options.watches.empty())
        options.commands.push_back(kStandardInput);
    return options;
}

// The text holds the placeholders @LONGEST@ and @DEFAULT@, which are filled in at the end. A new
// placeholder needs its own replace call, or it shows up in the help as it stands.
std::string UsageText()
{
    std::string text = R"(Usage: cardbench-cli [--cards] [--wait CARD | --wait-data CARD]...
                     [--watch READ]... [--every SECONDS]
                     [--timeout SECONDS] [COMMAND ...]
Read and write I/O ports of interface cards through the LORVAN driver library,
and wait for their interrupts.

Runs each COMMAND in order. A COMMAND of - runs the lines of standard input
there, one command per line, until its end. Without any COMMAND (and without
--cards or a wait) standard input is read. Each command's answer goes to
standard output; a number that is not hexadecimal is reported on standard
error and the run goes on. Answers are written out whenever cardbench-cli
waits for more input, so a program can send one command through a pipe and
read its answer before it sends the next.

A command is [CARD+]PORT<VALUE to write or [CARD+]PORT>VALUE to read, all
numbers hexadecimal; with CARD the port is relative to that card. The number
of value characters sets the width: 1-2 is 8 bits, 3-4 is 16 bits, more is
32 bits. Examples: 300<00  300>0000  1+4>00  2+10<12345678
Every answer is a command that repeats the same access.

Interrupt waits: each --wait or --wait-data starts a wait for the card's
interrupt (CARD in hex), in the order given, before the first command runs,
as an operator starts a wait and then types the command that raises it. On
Linux the first command runs once every wait is pending in the driver; on
Windows, where the driver gives no sign of that, after a moment. When
the driver ends a wait, its report goes to standard output among the answers,
in the order things happen: "WaitForIRQ got STATUS", or for a data wait
"WaitForIRQData got STATUS" and, when STATUS is 0, "Lo the data:" and the
three bytes (" 01 A0 FF"). Reports also come while cardbench-cli waits for a
line of standard input. Once the commands are done it waits for every report
and then exits; without --timeout it waits as long as that takes.
  Example: cardbench-cli --wait-data 0 '0+1C<01CCBBAA'

Watching ports: each --watch READ (a read command, such as 0+4>00) is
repeated once the commands are done, all of them once every --every SECONDS
(@DEFAULT@ unless given; 0 is as fast as possible; at most @LONGEST@), until --timeout
passes or Ctrl-C or SIGTERM ends the watch, with exit status 0. Each line is
the time since the watch started, in seconds with three decimals, a blank,
and the answer: "12.345 0+4>5B". A watch's first read gives a line; after
that only a read whose value differs from the one before. Wait reports come
among the lines. At the end, one line per watch on standard error: the reads
made, the changes seen and the reads per second. Without --timeout the watch
runs until a signal ends it. Every watched read is a real port read,
repeated: where reading a port acknowledges an interrupt or takes a byte
from a FIFO, each watched read does it again.
  Example: cardbench-cli --watch '0+1F>00' '0+1B<05' --timeout 2

Recording a watch: with --vcd FILE the watch is also written to FILE as a
Value Change Dump (VCD), which PulseView, sigrok-cli and GTKWave open: each
watched read's bits as wires named after it (0+1F>00 gives p0_1F [7] to
p0_1F [0], 300>0000 gives p300_16 [15] to [0]), each change at the time of
its read, in microseconds since the watch started. FILE is written as it
goes, so a watch cut short leaves a trace that still opens. A FILE that
cannot be written is a usage error, found before any command runs; a write
that fails during the watch (a full disk) ends it with exit status 2.
  Example: cardbench-cli --watch '0+1F>00' '0+1B<05' --timeout 2 --vcd 1f.vcd

Options:
  --cards            first list the cards the driver finds; alone, only that
  --wait CARD        start a wait for the card's interrupt
  --wait-data CARD   start a wait for the interrupt and the bytes sent with it
  --watch READ       once the commands are done, repeat this read and show
                     its answer whenever the value changes (repeatable)
  --every SECONDS    the time between two rounds of the watched reads
                     (decimal, 0 to @LONGEST@, default @DEFAULT@; 0: as fast as possible)
  --vcd FILE         also record the watch in FILE, a Value Change Dump
  --timeout SECONDS  once the commands are done, wait at most this long for
                     the reports, or end the watch after this long
                     (decimal, above 0, fractions allowed: 0.5)
  --help             show this help and exit
  --version          show the version and exit
  --                 end of options

Exit status, the first that applies:
  2  a usage error, or standard input cannot be read or an answer, report
     or the --vcd FILE cannot be written: the run stops there, with no
     further port access;
  3  the --timeout passed with waits still pending (how many is said on
     standard error);
  1  a number failed conversion, or a wait ended with a nonzero status or
     failed;
  0  otherwise, also when a watch ends at --timeout, Ctrl-C or SIGTERM.
)";
    // The watch's limits as the core has them.
    const auto replace = [&text](std::string_view name, const std::string& value) {
        // Each search begins at the start of the text again, so the loop ends only because the
        // value never contains the name it replaces.
        for (std::size_t at; (at = text.find(name)) != std::string::npos;)
            text.replace(at, name.size(), value);
    };
    replace("@LONGEST@", SecondsText(kLongestWatchInterval));
    // The default needs its decimals: SecondsText would show any time under a second as 0.
    replace("@DEFAULT@", DecimalSeconds(kDefaultWatchInterval));
    return text;
}

std::string VersionText()
{
    // CARDBENCH_VERSION has to expand to a string literal, as it is joined to its neighbours at
    // compile time.
    return "cardbench-cli " CARDBENCH_VERSION "\n";
}

} // namespace cardbench::cli
