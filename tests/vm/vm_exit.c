/* vm-exit STATUS: ends the test guest. Writes STATUS (0-255) to QEMU's
 * isa-debug-exit port at F4h, which makes QEMU exit with (STATUS << 1) | 1.
 * The console is drained first: without that the last line printed before
 * the write was sometimes lost.
 *
 * vm-exit --armed FIFO: takes the port first, then waits for the STATUS as a
 * line written to FIFO. For checks that lock the kernel down, after which
 * ioperm() is refused to everyone: a grant taken before stays usable. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/io.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum { kDebugExitPort = 0xF4 };

static int Exit(int status)
{
    fflush(stdout);
    tcdrain(STDOUT_FILENO);
    tcdrain(STDERR_FILENO);
    const struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, NULL);
    outb((unsigned char)status, kDebugExitPort);
    /* QEMU 7 exits inside the write. QEMU 10 only asks its main loop to
     * end the machine, and the guest runs on for a moment: only a guest
     * still running seconds later has no isa-debug-exit. */
    sleep(10);
    fprintf(stderr, "vm-exit: QEMU did not exit\n");
    return 1;
}

int main(int argc, char **argv)
{
    const int armed = argc == 3 && strcmp(argv[1], "--armed") == 0;
    if (argc != 2 && !armed) {
        fprintf(stderr, "usage: vm-exit STATUS | vm-exit --armed FIFO\n");
        return 2;
    }
    if (ioperm(kDebugExitPort, 1, 1) != 0) {
        perror("vm-exit: ioperm");
        return 1;
    }
    if (!armed)
        return Exit(atoi(argv[1]) & 0xFF);
    FILE *fifo = fopen(argv[2], "r");
    int status = 0;
    if (!fifo || fscanf(fifo, "%d", &status) != 1) {
        fprintf(stderr, "vm-exit: no status from %s\n", argv[2]);
        return 1;
    }
    return Exit(status & 0xFF);
}
