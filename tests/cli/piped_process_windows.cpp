// PipedProcess on Windows: anonymous pipes and CreateProcess. The test's ends
// of the pipes are C run-time file descriptors (binary mode), as on other
// systems; a read with a time-out looks at the pipe with PeekNamedPipe.

#include "piped_process.h"
#include "run_process.h"

#include "windows_command_line.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdexcept>
#include <thread>

namespace {

// Both ends of an anonymous pipe as raw handles; null means closed or handed on to a descriptor.
struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
};

// A pipe whose handles the child does not inherit; the end it gets is made
// inheritable on its own.
Pipe MakePipe()
{
    Pipe pipe;
    if (!CreatePipe(&pipe.read, &pipe.write, nullptr, 0))
        throw std::runtime_error("CreatePipe failed");
    return pipe;
}

// CreateProcess passes on every inheritable handle, so only the child's ends are marked. A child
// holding the writing end of its own input would never see that input end.
void Inheritable(HANDLE handle)
{
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
}

void CloseHandleOnce(HANDLE& handle)
{
    if (handle && handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    // Null marks the handle as gone, so closing it again does nothing.
    handle = nullptr;
}

// The test's end of a pipe as a file descriptor that owns the handle.
int Descriptor(HANDLE& handle, int mode)
{
    // Binary mode keeps line ends as the program wrote them, and a Ctrl-Z byte does not end the
    // reading.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), mode | _O_BINARY);
    if (fd < 0)
        throw std::runtime_error("_open_osfhandle failed");
    // The descriptor owns the handle from here and _close closes it; clearing the variable
    // prevents a second close.
    handle = nullptr;
    return fd;
}

void CloseFd(int& fd)
{
    if (fd >= 0)
        _close(fd);
    fd = -1;
}

HANDLE OpenOutputFile(const std::string& path)
{
    // kUnwritableOutput: a file opened for reading only, so every write fails.
    const bool unwritable = path == kUnwritableOutput;
    std::string name = path;
    if (unwritable) {
        char folder[MAX_PATH + 1];
        char temp[MAX_PATH + 1];
        // With 0 as its number argument GetTempFileNameA also creates the file, which is why
        // OPEN_EXISTING finds it below.
        if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "cbt", 0, temp) == 0)
            throw std::runtime_error("no temporary file");
        name = temp;
    }
    // The child gets this handle directly as its standard output, so it is created inheritable.
    // The temporary file is deleted once the last handle to it, the child's included, is closed.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE file = CreateFileA(name.c_str(), unwritable ? GENERIC_READ : GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                                    unwritable ? OPEN_EXISTING : CREATE_ALWAYS,
                                    unwritable ? FILE_FLAG_DELETE_ON_CLOSE : FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + name);
    return file;
}

} // namespace

PipedProcess::PipedProcess(const std::string& program, const std::vector<std::string>& args,
                           Output output, const std::string& outputFile)
{
    Pipe in = MakePipe();
    Pipe out = MakePipe();
    Pipe err = MakePipe();
    HANDLE file = output == Output::File ? OpenOutputFile(outputFile) : nullptr;
    Inheritable(in.read);
    Inheritable(out.write);
    Inheritable(err.write);
    if (output == Output::ClosedPipe)
        CloseHandleOnce(out.read); // before the start: no reader ever exists

    // CreateProcessA takes the command line as a writable buffer, hence a string of its own rather
    // than a temporary.
    std::string commandLine = WindowsCommandLine(program, args);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.read;
    // With a file, the child's output bypasses the pipe. The pipe's writing end is still closed
    // below, so ReadLine then finds an ended output instead of waiting.
    startup.hStdOutput = file ? file : out.write;
    startup.hStdError = err.write;
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);

    // The child holds its own copies. The test must drop these, or reading the output and error
    // pipes would never reach an end.
    CloseHandleOnce(in.read);
    CloseHandleOnce(out.write);
    CloseHandleOnce(err.write);
    CloseHandleOnce(file);
    if (!started) {
        CloseHandleOnce(in.write);
        CloseHandleOnce(out.read);
        CloseHandleOnce(err.read);
        throw std::runtime_error("cannot start " + program);
    }
    CloseHandle(process.hThread);
    // The process handle stays open until the destructor, so the exit code remains available after
    // the program has ended.
    process_ = process.hProcess;
    input_ = Descriptor(in.write, _O_WRONLY);
    // With ClosedPipe the reading end is already null, and output_ stays -1, which ReadLine takes
    // as an ended output.
    if (out.read)
        output_ = Descriptor(out.read, _O_RDONLY);
    error_ = Descriptor(err.read, _O_RDONLY);
}

PipedProcess::~PipedProcess()
{
    CloseFd(input_);
    CloseFd(output_);
    if (!exited_ && process_) {
        TerminateProcess(process_, 1);
        // TerminateProcess only starts the ending; the wait makes sure the program is gone, and
        // its handles with it, before the destructor returns.
        WaitForSingleObject(process_, INFINITE);
    }
    if (process_)
        CloseHandle(process_);
    CloseFd(error_);
}

bool PipedProcess::Write(std::string_view text)
{
    // A write may take fewer bytes than asked, so the loop continues with the remainder. Empty
    // text succeeds without touching the pipe.
    while (!text.empty()) {
        const int count = _write(input_, text.data(), static_cast<unsigned>(text.size()));
        if (count <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

void PipedProcess::CloseInput()
{
    CloseFd(input_);
}

void PipedProcess::CloseOutput()
{
    CloseFd(output_);
}

std::optional<std::string> PipedProcess::ReadLine(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // A line already buffered is returned before the pipe or the clock is looked at, so
        // several lines that arrived in one read come out one per call.
        if (const auto end = pendingOutput_.find('\n'); end != std::string::npos) {
            std::string line = pendingOutput_.substr(0, end + 1);
            pendingOutput_.erase(0, end + 1);
            return line;
        }
        if (output_ < 0)
            return std::nullopt;
        DWORD available = 0;
        const auto pipe = reinterpret_cast<HANDLE>(_get_osfhandle(output_));
        // Peeking never blocks, unlike _read on an empty pipe. It fails only once the writers are
        // gone and the pipe is drained, so output left by an ended program is still delivered.
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
            return std::nullopt; // the program has closed its output
        if (available == 0) {
            // The deadline counts only while the pipe is empty. Text without a line break stays in
            // pendingOutput_ for a later call.
            if (std::chrono::steady_clock::now() >= deadline)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        char buffer[4096];
        // Asks for no more than is known to be there, so the read returns at once: 5000 waiting
        // bytes are taken as 4096 and then 904.
        const int count = _read(output_, buffer, available < sizeof buffer ? available : sizeof buffer);
        if (count <= 0)
            return std::nullopt;
        pendingOutput_.append(buffer, static_cast<std::size_t>(count));
    }
}

std::optional<int> PipedProcess::WaitForExit(std::chrono::milliseconds timeout)
{
    // A zero time-out just checks whether the program has ended.
    const DWORD waited = WaitForSingleObject(process_, static_cast<DWORD>(timeout.count()));
    if (waited == WAIT_TIMEOUT)
        return std::nullopt;
    DWORD exitCode = 0;
    if (waited != WAIT_OBJECT_0 || !GetExitCodeProcess(process_, &exitCode))
        throw std::runtime_error("waiting for the program failed");
    exited_ = true;
    // Codes above the int range turn negative: 0xC000013A is returned as -1073741510, so compare
    // with the same cast.
    return static_cast<int>(exitCode);
}

std::string PipedProcess::ErrorText()
{
    std::string text;
    char buffer[4096];
    for (;;) {
        // Blocks while the program holds its standard error open; zero or an error ends the text.
        // What has been read is gone from the pipe, so a second call does not return it again.
        const int count = _read(error_, buffer, sizeof buffer);
        if (count <= 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(count));
    }
}
