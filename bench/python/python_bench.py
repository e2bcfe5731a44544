"""The Python module's speed against its floors, measured in one run on the
stand-in: card.read8() against a ctypes call of RelInPortB (argtypes set)
and against the bare C call; bench.command() against the same ctypes call;
and the start-up time ``import cardbench`` adds to an interpreter.

    PYTHONPATH=build/release/python/lib /usr/bin/python3 bench/python/python_bench.py \\
        build/release/bench/python/libbare_call_loop.so

Each figure is the best of several rounds, per call, the Python loop
included (timeit's loop, the same for every Python figure). Exit status 1 when a goal
is missed."""

from __future__ import annotations

import ctypes
import statistics
import subprocess
import sys
import time
import timeit

import cardbench

ROUNDS = 7
CALLS = 200_000


def per_call_ns(statement: str, names: dict[str, object]) -> float:
    """Best per-call time of the statement, in timeit's loop."""
    timer = timeit.Timer(statement, globals=names)
    return min(timer.repeat(ROUNDS, CALLS)) / CALLS * 1e9


def start_up_ms(code: str, runs: int = 21) -> float:
    """Median wall time of a fresh interpreter running code."""
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run([sys.executable, "-c", code], check=True)
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def main(bare_loop_library: str) -> int:
    bench = cardbench.open("standin")
    card = bench.card(0)
    library = ctypes.CDLL(bench.library)
    rel_in_port_b = library.RelInPortB
    rel_in_port_b.argtypes = [ctypes.c_int32, ctypes.c_uint32]
    rel_in_port_b.restype = ctypes.c_uint16

    bare = ctypes.CDLL(bare_loop_library).bare_rel_in_port_b_ns
    bare.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.c_uint32, ctypes.c_uint64]
    bare.restype = ctypes.c_double
    address = ctypes.cast(rel_in_port_b, ctypes.c_void_p).value
    bare_ns = min(bare(address, 0, 5, CALLS * 10) for _ in range(ROUNDS))

    names = {"rel_in_port_b": rel_in_port_b, "read8": card.read8, "card": card,
             "command": bench.command}
    loop_ns = per_call_ns("pass", names)
    ctypes_ns = per_call_ns("rel_in_port_b(0, 5)", names)
    read8_ns = per_call_ns("read8(5)", names)
    method_ns = per_call_ns("card.read8(5)", names)
    command_ns = per_call_ns("command('300<1FF')", names)

    bare_start = start_up_ms("pass")
    import_start = start_up_ms("import cardbench")

    goals = [
        ("card.read8() / ctypes RelInPortB", read8_ns / ctypes_ns, 0.25, "x"),
        ("card.read8() - bare C call", read8_ns - bare_ns, 60.0, "ns"),
        ("bench.command() / ctypes RelInPortB", command_ns / ctypes_ns, 0.5, "x"),
        ("import cardbench, added", import_start - bare_start, 50.0, "ms"),
    ]
    print(f"bare C RelInPortB        {bare_ns:8.1f} ns")
    print(f"empty Python loop        {loop_ns:8.1f} ns  (in every Python figure below)")
    print(f"ctypes RelInPortB(0, 5)  {ctypes_ns:8.1f} ns")
    print(f"card.read8(5)            {read8_ns:8.1f} ns  (the method looked up at each call: {method_ns:.1f} ns)")
    print(f"bench.command('300<1FF') {command_ns:8.1f} ns")
    print(f"python3 -c pass          {bare_start:8.1f} ms")
    print(f"python3 -c 'import cardbench'  {import_start:.1f} ms")
    missed = 0
    for name, figure, goal, unit in goals:
        met = figure <= goal
        missed += not met
        print(f"{name:38} {figure:8.2f} {unit}  (goal <= {goal} {unit}) {'met' if met else 'MISSED'}")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
