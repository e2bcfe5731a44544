// RunProcess on Windows: CreateProcess with standard handles on temporary
// files, read back byte for byte.

#include "run_process.h"

#include "windows_command_line.h"

#include <windows.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Only a marker that is compared, not opened: < and > cannot occur in a Windows file name, so no
// real path equals it.
const char* const kUnwritableOutput = "<a file opened for reading only>";
const int kUnwritableOutputError = EACCES;

namespace {

constexpr DWORD kExitTimeoutMs = 60'000;

std::string TempPath()
{
    char folder[MAX_PATH + 1];
    char name[MAX_PATH + 1];
    // Passing 0 makes GetTempFileNameA pick an unused name and create the file, so two calls do
    // not get the same one.
    if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "cbt", 0, name) == 0)
        throw std::runtime_error("no temporary file");
    return name;
}

// Owns a handle and closes it on every way out of RunProcess, including the exceptions. CreateFile
// reports failure as INVALID_HANDLE_VALUE, which the constructor turns into an exception.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle)
    {
        if (handle_ == INVALID_HANDLE_VALUE)
            throw std::runtime_error("cannot open a file for the process");
    }
    ~Handle() { CloseHandle(handle_); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

// A temporary file the child inherits as a standard handle.
class TempFile {
public:
    explicit TempFile(const std::string& content = {}) : path_(TempPath())
    {
        std::ofstream(path_, std::ios::binary) << content;
    }
    ~TempFile() { DeleteFileA(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& Path() const { return path_; }
    std::string Content() const
    {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string path_;
};

HANDLE OpenInherited(const std::string& path, DWORD access, DWORD disposition)
{
    // Inheritable from the start, so CreateProcess can pass it on. The sharing flags let Content
    // open the file while this process still holds the handles.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input, const std::string& stdoutPath)
{
    // Declared before the handles, so destroyed after them: this process's handles are closed by
    // the time the files are deleted.
    TempFile in(input), out, err;
    const bool unwritable = stdoutPath == kUnwritableOutput;
    // For kUnwritableOutput the empty temporary file stands in; it exists, as OPEN_EXISTING
    // requires.
    const std::string& outPath = stdoutPath.empty() || unwritable ? out.Path() : stdoutPath;

    Handle stdIn(OpenInherited(in.Path(), GENERIC_READ, OPEN_EXISTING));
    // A handle opened for reading only: every write through it fails.
    Handle stdOut(OpenInherited(outPath, unwritable ? GENERIC_READ : GENERIC_WRITE,
                                unwritable ? OPEN_EXISTING : CREATE_ALWAYS));
    Handle stdErr(OpenInherited(err.Path(), GENERIC_WRITE, CREATE_ALWAYS));

    std::string commandLine = WindowsCommandLine(program, args);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = stdIn.Get();
    startup.hStdOutput = stdOut.Get();
    startup.hStdError = stdErr.Get();
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &process))
        throw std::runtime_error("cannot start " + program);
    CloseHandle(process.hThread);
    Handle child(process.hProcess);

    // A program that runs longer than 60 s is ended before the exception, so it does not stay
    // behind.
    if (WaitForSingleObject(child.Get(), kExitTimeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(child.Get(), 1);
        throw std::runtime_error(program + " did not end");
    }
    DWORD exitCode = 0;
    ProcessResult result;
    // If the code cannot be read, exitStatus keeps its -1.
    if (GetExitCodeProcess(child.Get(), &exitCode))
        result.exitStatus = static_cast<int>(exitCode);
    // Also skipped for kUnwritableOutput, whose path is not empty.
    if (stdoutPath.empty())
        result.out = out.Content();
    result.err = err.Content();
    return result;
}
