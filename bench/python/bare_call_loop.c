/* The floor of the Python module's port figures: the library's RelInPortB
 * called from C through a function pointer, as the module calls it, in a
 * loop with nothing else in it. Loaded by python_bench.py through ctypes,
 * which calls it once per round. */
#include <stdint.h>
#include <time.h>

typedef uint16_t (*RelInPortBFunction)(int32_t card, uint32_t port);

/* Nanoseconds per call over count calls. */
double bare_rel_in_port_b_ns(RelInPortBFunction read, int32_t card, uint32_t port, uint64_t count)
{
    struct timespec start, end;
    volatile uint16_t sink = 0;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (uint64_t i = 0; i < count; ++i)
        sink = read(card, port);
    clock_gettime(CLOCK_MONOTONIC, &end);
    (void)sink;
    return ((end.tv_sec - start.tv_sec) * 1e9 + (end.tv_nsec - start.tv_nsec)) / (double)count;
}
