// standard_io.h on Windows: the standard handles read and written as bytes.
// Errors are given as the C run-time's error numbers, as on other systems.

#include "standard_io.h"
#include "console_control_windows.h"

#include <windows.h>

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

namespace cardbench::cli {

namespace {

// The C run-time opens the standard streams in text mode: it would write CRLF
// for LF in what goes through them (the messages on standard error). The
// answers and messages are the same bytes as on other systems.
const bool kBinaryStandardStreams = [] {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return true;
}();

int ErrorNumber(DWORD error)
{
    switch (error) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: // the reading end of the pipe is closed
        return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    default:
        return EIO;
    }
}

} // namespace

IoResult ReadStandardInput(char* buffer, std::size_t size)
{
    DWORD count = 0;
    const DWORD most = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    if (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, most, &count, nullptr))
        return {count, 0};
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE) // the writer has closed the pipe: the end
        return {0, 0};
    return {0, ErrorNumber(error)};
}

IoResult WriteStandardOutput(const char* data, std::size_t size)
{
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    std::size_t written = 0;
    while (written < size) {
        const std::size_t left = size - written;
        DWORD count = 0;
        if (!WriteFile(output, data + written, left > MAXDWORD ? MAXDWORD : static_cast<DWORD>(left),
                       &count, nullptr))
            return {written, ErrorNumber(GetLastError())};
        if (count == 0)
            return {written, EIO}; // no progress and no reason: do not spin
        written += count;
    }
    return {written, 0};
}

bool StandardOutputIsTerminal()
{
    // A console, not merely a character device such as NUL.
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

namespace {

std::atomic<bool>* stopFlag = nullptr;

} // namespace

// The system calls it on a thread of its own.
BOOL WINAPI OnConsoleControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        stopFlag->store(true);
        return TRUE;
    case CTRL_CLOSE_EVENT:
        // Windows ends the process as soon as this returns, and after about
        // 5 s if it has not. Meanwhile the main loop sees the stop, writes
        // the summary and the program exits with its own status, which ends
        // this thread with it; the wait is only for a loop that does not.
        stopFlag->store(true);
        Sleep(kConsoleCloseGraceMs);
        return TRUE;
    default:
        return FALSE;
    }
}

void CatchStopSignals(std::atomic<bool>& stop)
{
    stopFlag = &stop;
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void TreatClosedPipeAsWriteError()
{
    // Nothing to do: Windows has no signal for it, a write to a closed pipe
    // fails with ERROR_NO_DATA.
}

} // namespace cardbench::cli
