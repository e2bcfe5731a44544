// start-helper-then-exec FILE PROGRAM [ARGS...]: does what lorvan-run does
// once it holds a card's config file: opens FILE (standing in for it),
// starts the interrupt helper with it, and executes PROGRAM. Unlike
// lorvan-run it is dumpable itself, so what is found of the helper is the
// helper's own doing.
#include "intx_helper_process.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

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
    execv(argv[2], argv + 2);
    std::perror(argv[2]);
    return 127;
}
