// Loaded into the cardbench program (LD_PRELOAD) by its process tests: logs
// each wait the program starts in the driver, as "WaitForIRQ(1)", one line
// per call, to the file named by CARDBENCH_WAIT_CALL_LOG, then passes the
// call on to the real library.

#include <LORVAN.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Log(const char* function, std::int32_t card)
{
    const char* path = std::getenv("CARDBENCH_WAIT_CALL_LOG");
    if (!path)
        return;
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%s(%d)\n", function, int(card));
    const int file = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    // One write of one short line: lines from concurrent waits never mix.
    [[maybe_unused]] const ssize_t written = write(file, line, std::size_t(length));
    close(file);
}

template <class Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

uint32_t WaitForIRQ(int32_t card)
{
    static const auto next = Next<uint32_t (*)(int32_t)>("WaitForIRQ");
    Log("WaitForIRQ", card);
    return next(card);
}

uint32_t WaitForIRQData(int32_t card, uint32_t count, uint8_t* data)
{
    static const auto next = Next<uint32_t (*)(int32_t, uint32_t, uint8_t*)>("WaitForIRQData");
    Log("WaitForIRQData", card);
    return next(card, count, data);
}

} // extern "C"
