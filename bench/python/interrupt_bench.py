"""Interrupt to wait() on the stand-in: how long after its interrupt is
raised a Python consumer blocked in irq.wait(), or awaiting
irq.wait_async() on a selector loop, has the event. The floor, measured in
the same run: a Python thread blocked in the library's own WaitForIRQ
through ctypes (GIL released), woken by the same raise.

    PYTHONPATH=build/release/python/lib /usr/bin/python3 bench/python/interrupt_bench.py

The raise is a ctypes call of RelOutPortB on the card's port 1F from a
second thread, timed just before the call. Exit status 1 when a goal is
missed (wait(): median <= 100 us, p99 <= 2 ms; wait_async(): median <= 150 us)."""

from __future__ import annotations

import asyncio
import ctypes
import random
import statistics
import sys
import threading
import time

import cardbench

SAMPLES = 2000
RAISE = 0x1F


def quantiles(samples_ns: list[int]) -> tuple[float, float]:
    ordered = sorted(samples_ns)
    return statistics.median(ordered) / 1000, ordered[int(len(ordered) * 0.99)] / 1000


class Raiser:
    """Raises card 0's interrupt from a thread of its own when asked,
    after a short random pause, and notes when."""

    def __init__(self, library: ctypes.CDLL) -> None:
        self.raise_port = library.RelOutPortB
        self.raise_port.argtypes = [ctypes.c_int32, ctypes.c_uint32, ctypes.c_uint8]
        self.raise_port.restype = None
        self.asked = threading.Semaphore(0)
        self.raised_at: list[int] = []
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self) -> None:
        while True:
            self.asked.acquire()
            time.sleep(random.uniform(0.0005, 0.002))  # the consumer is blocked by then
            self.raised_at.append(time.perf_counter_ns())
            self.raise_port(0, RAISE, 0)

    def ask(self) -> None:
        self.asked.release()


def measure_wait(card: cardbench.Card, raiser: Raiser) -> list[int]:
    latencies = []
    with card.interrupts(kick=lambda: card.write8(RAISE, 0)) as irq:
        for _ in range(SAMPLES):
            raiser.ask()
            irq.wait(timeout=5)
            latencies.append(time.perf_counter_ns() - raiser.raised_at[-1])
    return latencies


def measure_wait_async(card: cardbench.Card, raiser: Raiser) -> list[int]:
    async def run() -> list[int]:
        latencies = []
        with card.interrupts(kick=lambda: card.write8(RAISE, 0)) as irq:
            for _ in range(SAMPLES):
                raiser.ask()
                await irq.wait_async(timeout=5)
                latencies.append(time.perf_counter_ns() - raiser.raised_at[-1])
        return latencies

    with asyncio.Runner(loop_factory=asyncio.SelectorEventLoop) as runner:
        return runner.run(run())


def measure_floor(library: ctypes.CDLL, raiser: Raiser) -> list[int]:
    wait = library.WaitForIRQ
    wait.argtypes = [ctypes.c_int32]
    wait.restype = ctypes.c_uint32
    latencies = []
    for _ in range(SAMPLES):
        raiser.ask()
        wait(0)
        latencies.append(time.perf_counter_ns() - raiser.raised_at[-1])
    return latencies


def main() -> int:
    bench = cardbench.open("standin")
    library = ctypes.CDLL(bench.library)  # the same loaded library, one set of cards
    card = bench.card(0)
    raiser = Raiser(library)
    figures = {
        "ctypes WaitForIRQ (floor)": quantiles(measure_floor(library, raiser)),
        "irq.wait()": quantiles(measure_wait(card, raiser)),
        "irq.wait_async()": quantiles(measure_wait_async(card, raiser)),
    }
    floor = figures["ctypes WaitForIRQ (floor)"][0]
    print(f"interrupt raised -> consumer has it, stand-in, {SAMPLES} samples each")
    for name, (median, p99) in figures.items():
        print(f"  {name:28} median {median:8.1f} us  p99 {p99:8.1f} us  ({median / floor:.2f}x floor)")
    wait_median, wait_p99 = figures["irq.wait()"]
    async_median = figures["irq.wait_async()"][0]
    goals = [
        ("wait() median <= 100 us", wait_median <= 100),
        ("wait() p99 <= 2 ms", wait_p99 <= 2000),
        ("wait_async() median <= 150 us", async_median <= 150),
    ]
    for goal, met in goals:
        print(f"  {'met   ' if met else 'MISSED'} {goal}")
    return 0 if all(met for _, met in goals) else 1


if __name__ == "__main__":
    sys.exit(main())
