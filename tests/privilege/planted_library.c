/* A library planted where a privileged program might look for its own:
 * says so on standard error, with the capabilities it ran with. Built by
 * planted_library_test.sh as libgcc_s.so.1 (a filter on the real one, with
 * its version names, so that a program using it still runs) and as
 * libstdc++.so.6. */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

__attribute__((constructor)) static void Planted(void)
{
    char line[256] = "CapPrm: unknown\n";
    FILE* status = fopen("/proc/self/status", "r");
    while (status && fgets(line, sizeof line, status))
        if (strncmp(line, "CapPrm:", 7) == 0)
            break;
    if (status)
        fclose(status);
    fprintf(stderr, "PLANTED library ran in uid %d, %s", (int)getuid(), line);
}
