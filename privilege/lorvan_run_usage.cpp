/*
 * Decides from the first argument alone whether the launcher answers for itself or goes on to
 * start a program. An answer is printed at once and comes back as the exit status.
 */
#include "lorvan_run_usage.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace lorvan::run {

namespace {

constexpr const char* kUsage = R"(Usage: lorvan-run PROGRAM [ARGS...]
       lorvan-run --help | --version
Start PROGRAM with the I/O ports of the cards in /etc/lorvan/cards.conf, and
a way to re-enable their interrupt lines, and with nothing else.

For a user other than root, lorvan-run reads /etc/lorvan/cards.conf if it is
a regular file owned by root and writable by no one else, grants the
configured cards' I/O ports, starts a helper that re-enables those cards'
interrupt lines, drops every capability for good and executes PROGRAM
(looked up in PATH) unprivileged. An isa card is granted only clear of the
ports that root's lorvan-udev-rules --check recorded in
/etc/lorvan/held-ports, and none without that record. A file it does not
trust, or a lorvan-run without its capabilities, grants nothing: it says
why in one line and still starts PROGRAM, whose cards then show status 3.
Root gets PROGRAM as it is. The packages install lorvan-run root:lorvan,
mode 0750, with cap_sys_rawio and cap_dac_override in its permitted set
only, and start cardbench and cardbench-cli through it.

Options, before PROGRAM only:
  --help     show this help and exit
  --version  show the version and exit

Exit status: PROGRAM's own; 127 when PROGRAM is not found or is not a
regular file; 126 when it cannot be executed or the privileges cannot be
dropped; 2 on a usage error.
)";

// The flush brings out a write error that buffering would hide until exit, such as a full disk, so
// that it gives 2 and not 0.
int Print(const char* text)
{
    return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 2;
}

int UsageError(const std::string& what)
{
    std::fprintf(stderr, "lorvan-run: %s\nTry 'lorvan-run --help' for more information.\n",
                 what.c_str());
    return 2;
}

} // namespace

std::optional<int> AnswerOwnOptions(int argc, char** argv)
{
    // Has to come before argv[1] is read: with argc 1 that pointer is null.
    if (argc < 2)
        return UsageError("no PROGRAM to start");
    const std::string_view first(argv[1]);
    if (first == "--help")
        return Print(kUsage);
    if (first == "--version")
        return Print("lorvan-run " CARDBENCH_VERSION "\n");
    // Both "-x" and "--" are refused here. A lone "-" or an empty argument is passed on as a
    // program name, and options after PROGRAM are not looked at.
    if (first.size() > 1 && first[0] == '-')
        return UsageError("unknown option '" + std::string(first) + "'");
    return std::nullopt;
}

} // namespace lorvan::run
