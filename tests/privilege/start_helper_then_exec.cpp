// start-helper-then-exec FILE PROGRAM [ARGS...]: does what lorvan-run does
// once it holds a card's config file: opens FILE (standing in for it),
// starts the interrupt helper with it, and executes PROGRAM, which is then
// the helper's parent, as the member's program is. Unlike lorvan-run it is
// dumpable itself, so what PROGRAM finds is the helper's own doing; it
// waits until the helper sleeps waiting for requests, set up.
#include "intx_helper_process.h"

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// The state letter of /proc/PID/stat, if PID is a child of this process.
char ChildState(const std::string& pid)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t end = line.rfind(')');
    if (end == std::string::npos || end + 4 >= line.size())
        return 0;
    char state = 0;
    int parent = 0;
    if (std::sscanf(line.c_str() + end + 1, " %c %d", &state, &parent) != 2 || parent != getpid())
        return 0;
    return state;
}

bool HelperAsleep()
{
    bool asleep = false;
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* entry = readdir(proc))
            if (entry->d_name[0] >= '1' && entry->d_name[0] <= '9' && ChildState(entry->d_name) == 'S')
                asleep = true;
        closedir(proc);
    }
    return asleep;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: start-helper-then-exec FILE PROGRAM [ARGS...]\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    if (lorvan::run::StartIntxHelper({{"0000:00:00.0", fd}}) < 0)
        return 1;
    for (int asleep = 0, i = 0; asleep < 20 && i < 500; ++i) {
        asleep = HelperAsleep() ? asleep + 1 : 0;
        usleep(10 * 1000);
    }
    execv(argv[2], argv + 2);
    std::perror(argv[2]);
    return 127;
}
