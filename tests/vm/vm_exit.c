/* vm-exit STATUS: ends the test guest. Writes STATUS (0-255) to QEMU's
 * isa-debug-exit port at F4h, which makes QEMU exit with (STATUS << 1) | 1.
 * The console is drained first: without that the last line printed before
 * the write was sometimes lost. */
#include <stdio.h>
#include <stdlib.h>
#include <sys/io.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum { kDebugExitPort = 0xF4 };

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: vm-exit STATUS\n");
        return 2;
    }
    const int status = atoi(argv[1]) & 0xFF;
    fflush(stdout);
    tcdrain(STDOUT_FILENO);
    tcdrain(STDERR_FILENO);
    const struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, NULL);
    if (ioperm(kDebugExitPort, 1, 1) != 0) {
        perror("vm-exit: ioperm");
        return 1;
    }
    outb((unsigned char)status, kDebugExitPort);
    /* QEMU has gone by now; reaching this line means no isa-debug-exit. */
    fprintf(stderr, "vm-exit: QEMU did not exit\n");
    return 1;
}
