#pragma once

// Waiting until threads are blocked inside the driver. The driver gives no
// sign that a wait is pending, and an interrupt that comes before it is
// pending does not end it; under QEMU on a loaded host a fixed pause is not
// always long enough. A thread blocked in a wait sleeps in a system call
// (read for the wait that reads /dev/uioN itself and for a bare read loop,
// futex for the other waits), which /proc/self/task/TID/syscall shows as its
// first number. Once a wait has entered the library, an interrupt is not
// lost, whichever of the two it sleeps in.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/syscall.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vmtest {

// The system call a thread of this process sleeps in: -1 while it runs,
// -2 once it has ended.
inline long SystemCallOf(pid_t tid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/syscall", static_cast<int>(tid));
    std::FILE* file = std::fopen(path, "r");
    if (!file)
        return -2;
    long number = -1;
    if (std::fscanf(file, "%ld", &number) != 1)
        number = -1;
    std::fclose(file);
    return number;
}

// True also for a thread that has ended: it no longer needs an interrupt.
inline bool BlockedIn(pid_t tid, const std::vector<long>& systemCalls)
{
    const long number = SystemCallOf(tid);
    return number == -2 || std::find(systemCalls.begin(), systemCalls.end(), number) != systemCalls.end();
}

// False for a thread that has ended: for a wait that must still be there.
inline bool StillBlockedIn(pid_t tid, const std::vector<long>& systemCalls)
{
    const long number = SystemCallOf(tid);
    return std::find(systemCalls.begin(), systemCalls.end(), number) != systemCalls.end();
}

// True once every thread has been seen blocked in the system call twice in a
// row (a thread only passing through a contended lock is not counted as
// waiting), false when the time runs out first.
inline bool AwaitBlocked(const std::vector<pid_t>& tids, std::chrono::milliseconds limit,
                         const std::vector<long>& systemCalls = {SYS_futex, SYS_read})
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int calmRounds = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        bool all = true;
        for (pid_t tid : tids)
            if (!BlockedIn(tid, systemCalls)) {
                all = false;
                break;
            }
        calmRounds = all ? calmRounds + 1 : 0;
        if (calmRounds == 2)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The system call each thread of another process is in, as "TID:NUMBER:FD"
// (FD the call's first argument), one per thread; empty once it has ended.
inline std::vector<std::string> ThreadCalls(pid_t pid)
{
    std::vector<std::string> calls;
    const std::string taskDir = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(taskDir.c_str());
    if (!dir)
        return calls;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::FILE* file = std::fopen((taskDir + '/' + entry->d_name + "/syscall").c_str(), "r");
        long number = -1;
        unsigned long firstArgument = 0;
        if (file) {
            if (std::fscanf(file, "%ld %lx", &number, &firstArgument) < 1)
                number = -1;
            std::fclose(file);
        }
        calls.push_back(std::string(entry->d_name) + ':' + std::to_string(number) + ':' +
                        std::to_string(firstArgument));
    }
    closedir(dir);
    return calls;
}

// True once another process has a thread blocked reading its standard input
// and every other thread blocked in a futex or a read (seen so twice in a
// row), false when the time runs out first. For cardbench-cli with waits:
// it reads standard input only after its waits are in the driver.
inline bool AwaitReadingInput(pid_t pid, std::chrono::milliseconds limit, std::string* lastSeen = nullptr)
{
    const std::string readingInput = ':' + std::to_string(SYS_read) + ":0";
    const std::string inRead = ':' + std::to_string(SYS_read) + ':';
    const std::string inFutex = ':' + std::to_string(SYS_futex) + ':';
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int calmRounds = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::vector<std::string> calls = ThreadCalls(pid);
        bool input = false;
        bool allBlocked = !calls.empty();
        if (lastSeen)
            lastSeen->clear();
        for (const std::string& call : calls) {
            const std::string tail = call.substr(call.find(':'));
            input = input || tail == readingInput;
            allBlocked = allBlocked && (tail.rfind(inRead, 0) == 0 || tail.rfind(inFutex, 0) == 0);
            if (lastSeen)
                *lastSeen += call + ' ';
        }
        calmRounds = input && allBlocked ? calmRounds + 1 : 0;
        if (calmRounds == 2)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace vmtest
