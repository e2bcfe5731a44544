"""The cardbench module against the guest's pci-serial card (a 16550 UART):
python-checks.sh runs one step at a time, as root and through lorvan-run,
and compares what it prints with what cardbench-cli does in the same boot.

  survey                         bench.survey_lines(), one per line
  wait-data CARD                 one transmitter interrupt with data: " II LL SS"
  stall CARD UIO                 interrupts during a GIL stall, subscribed
  stall-ctypes CARD UIO          the same stall, a WaitForIRQ loop in a Python thread
  leave CARD kick|no-kick        leaves a block, then holds until stdin ends
  bench CARD UIO CONFIG ROUNDS   interrupt -> irq.wait() against a bare /dev/uioN read

Enabling the UART's transmitter-empty interrupt (02h to port 1) raises it at
once; the card's ack in cards.conf (read port 2, write 00h to port 1) ends it.
"""

import ctypes
import faulthandler
import os
import statistics
import sys
import threading
import time

import cardbench

LIBRARY = "hardware"
INTERRUPT_ENABLE = 1
INTERRUPT_ID = 2
TRANSMITTER_EMPTY = 0x02
# PCI command register, high byte: INTX_DISABLE, which the kernel sets on
# each interrupt and the waiter clears.
COMMAND_HIGH = 5
INTX_DISABLE = 0x04


def raise_interrupt(card: cardbench.Card) -> None:
    card.write8(INTERRUPT_ENABLE, 0)
    card.write8(INTERRUPT_ENABLE, TRANSMITTER_EMPTY)


def uio_events(uio: str) -> int:
    with open(f"/sys/class/uio/{uio}/event") as counter:
        return int(counter.read())


def survey() -> None:
    print("\n".join(cardbench.open(LIBRARY).survey_lines()))


def wait_data(card_index: int) -> None:
    card = cardbench.open(LIBRARY).card(card_index)
    card.write8(3, 0x03)     # 8 data bits
    card.write8(7, 0x5A)     # the scratch register, the third data byte
    with card.interrupts(data=True, kick=lambda: raise_interrupt(card)) as irq:
        card.write8(INTERRUPT_ENABLE, TRANSMITTER_EMPTY)
        event = irq.wait(timeout=10)
    assert event.data is not None
    print(f"sequence {event.sequence}")
    print("".join(f" {byte:02X}" for byte in event.data))


# The stall: a raiser in a child process of its own (it has its own
# interpreter lock) raises RAISES interrupts PACE apart, while a thread here
# spins with a 1 s switch interval, so no other thread of this interpreter
# runs for about a second at a time.
RAISES = 40
PACE = 0.025


def raise_in_child(card: cardbench.Card) -> tuple[int, int]:
    """Forks the raiser; returns its pid and the read end of the pipe it
    writes its raise times to."""
    reader, writer = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(reader)
        try:
            time.sleep(0.2)   # the parent's spinner is under way by then
            times = []
            for _ in range(RAISES):
                times.append(time.monotonic())
                raise_interrupt(card)
                time.sleep(PACE)
            os.write(writer, " ".join(repr(t) for t in times).encode())
        finally:
            os._exit(0)
    os.close(writer)
    return pid, reader


def stall_while_raised(card: cardbench.Card) -> tuple[float, float, list[float]]:
    """Raises RAISES interrupts during a GIL stall; returns the stall's
    start and end and the raise times."""
    span = {}

    def spin() -> None:
        span["start"] = time.monotonic()
        end = span["start"] + 0.2 + RAISES * PACE + 0.2
        while time.monotonic() < end:
            pass
        span["end"] = time.monotonic()

    pid, reader = raise_in_child(card)
    old = sys.getswitchinterval()
    sys.setswitchinterval(1)
    spinner = threading.Thread(target=spin)
    spinner.start()
    spinner.join()
    sys.setswitchinterval(old)
    os.waitpid(pid, 0)
    with os.fdopen(reader, "rb") as pipe:
        raised = [float(t) for t in pipe.read().split()]
    return span["start"], span["end"], raised


def report_stall(start: float, end: float, raised: list[float], caught: list[float],
                 delivered: int, counted: int) -> None:
    inside = lambda times: sum(1 for t in times if start <= t <= end)
    print(f"stall {end - start:.2f} s: raised {inside(raised)} of {len(raised)} in it,"
          f" caught {inside(caught)} in it; delivered {delivered}, UIO node counted {counted}")


def stall(card_index: int, uio: str) -> None:
    card = cardbench.open(LIBRARY).card(card_index)
    with card.interrupts(kick=lambda: raise_interrupt(card)) as irq:
        before = uio_events(uio)
        start, end, raised = stall_while_raised(card)
        time.sleep(0.3)   # the last raise served
        counted = uio_events(uio) - before
        events = irq.drain()
    gaps = sum(1 for a, b in zip(events, events[1:]) if b.sequence != a.sequence + 1)
    report_stall(start, end, raised, [e.timestamp for e in events], len(events), counted)
    print(f"sequence gaps {gaps}, dropped {sum(e.dropped_before for e in events)},"
          f" first sequence {events[0].sequence if events else None}")


def stall_ctypes(card_index: int, uio: str) -> None:
    """The control: the same stall against a wait loop written in Python,
    which must take the interpreter lock back before each re-arm."""
    bench = cardbench.open(LIBRARY)
    card = bench.card(card_index)
    library = ctypes.CDLL(bench.library)
    library.WaitForIRQ.argtypes = [ctypes.c_int32]
    library.WaitForIRQ.restype = ctypes.c_uint32
    caught: list[float] = []
    statuses: list[int] = []
    stop = threading.Event()

    def loop() -> None:
        while not stop.is_set():
            status = library.WaitForIRQ(card_index)
            caught.append(time.monotonic())
            statuses.append(status)

    before = uio_events(uio)
    waiter = threading.Thread(target=loop)
    waiter.start()
    time.sleep(0.3)   # its first wait pending
    start, end, raised = stall_while_raised(card)
    time.sleep(0.3)
    stop.set()
    while waiter.is_alive():
        raise_interrupt(card)
        waiter.join(0.2)
    counted = uio_events(uio) - before
    report_stall(start, end, raised, caught, len(caught), counted)
    print(f"statuses {sorted(set(statuses))}")


def leave(card_index: int, kick: str) -> None:
    card = cardbench.open(LIBRARY).card(card_index)
    kicker = (lambda: raise_interrupt(card)) if kick == "kick" else None
    with card.interrupts(kick=kicker) as irq:
        raise_interrupt(card)
        event = irq.wait(timeout=10)
        # Left at once, the block could end before the thread re-armed, and
        # leave no wait behind for the control to show.
        deadline = time.monotonic() + 5
        while not irq.driver_wait_pending and time.monotonic() < deadline:
            time.sleep(0.01)
    print(f"left the block after sequence {event.sequence}; driver waits pending {cardbench.pending_driver_waits()}",
          flush=True)
    sys.stdin.read()   # the shell runs the other program meanwhile
    ended = irq.end_pending_wait(lambda: raise_interrupt(card))
    print(f"then ended: {ended}; driver waits pending {cardbench.pending_driver_waits()}")


def reenable_line(config: int) -> None:
    command = os.pread(config, 1, COMMAND_HIGH)[0]
    os.pwrite(config, bytes([command & ~INTX_DISABLE]), COMMAND_HIGH)


READ, FUTEX = 0, 202   # x86-64 system call numbers


def asleep_in(tid: int, call: int, fd: int | None = None) -> bool:
    """Whether thread TID of this process sleeps in system call CALL (on
    descriptor FD, its first argument, if given): /proc shows "running" or
    -1 while it runs."""
    with open(f"/proc/self/task/{tid}/syscall") as status:
        fields = status.read().split()
    if not fields or not fields[0].isdigit() or int(fields[0]) != call:
        return False
    return fd is None or int(fields[1], 16) == fd


def await_asleep(sleepers: list[tuple[int, int, int | None]]) -> None:
    """Until every (tid, call, fd) sleeps as asleep_in() says. A fixed pause
    is not always long enough under QEMU on a loaded host, and an interrupt
    raised before the driver wait is pending does not end it."""
    deadline = time.monotonic() + 10
    while not all(asleep_in(*sleeper) for sleeper in sleepers):
        if time.monotonic() > deadline:
            raise RuntimeError(f"not asleep within 10 s: {sleepers}")
        time.sleep(0.0005)


def descriptor_of(path: str) -> int:
    """This process's descriptor open on PATH (the library's own)."""
    for fd in os.listdir("/proc/self/fd"):
        try:
            if os.readlink(f"/proc/self/fd/{fd}") == path:
                return int(fd)
        except OSError:
            pass
    raise RuntimeError(f"nothing open on {path}")


def timed_releases(rounds: int, card: cardbench.Card, block, sleepers: list[tuple[int, int, int | None]],
                   after=lambda: None, raises: list[int] | None = None) -> list[float]:
    """Nanoseconds from the raise to the return of block(), ROUNDS times:
    a thread raises the interrupt once the SLEEPERS (see await_asleep) are
    asleep, this one in block() among them; after() runs untimed before the
    next round. RAISES, if given, gets each raise's time
    (time.perf_counter_ns(), the monotonic clock of the events)."""
    ready = threading.Event()
    raised_at = [0]
    latencies = []

    def raiser() -> None:
        for _ in range(rounds):
            ready.wait()
            ready.clear()
            time.sleep(0.002)
            await_asleep(sleepers)
            raised_at[0] = time.perf_counter_ns()
            card.write8(INTERRUPT_ENABLE, TRANSMITTER_EMPTY)

    thread = threading.Thread(target=raiser)
    thread.start()
    for _ in range(rounds):
        ready.set()
        block()
        latencies.append(time.perf_counter_ns() - raised_at[0])
        if raises is not None:
            raises.append(raised_at[0])
        after()
    thread.join()
    return latencies


def bench(card_index: int, uio: str, config_path: str, rounds: int) -> None:
    """Interrupt -> irq.wait() returns, against interrupt -> a bare
    os.read() of /dev/uioN returns, in blocks that take turns so that load
    on the shared host hits both alike."""
    card = cardbench.open(LIBRARY).card(card_index)
    card.write8(INTERRUPT_ENABLE, 0)
    config = os.open(config_path, os.O_RDWR)
    blocks = 4
    library: list[float] = []
    bare: list[float] = []
    # Where the library's time goes: raise -> the driver wait returned on the
    # re-arming thread (the event's timestamp), and from there to wait().
    raises: list[int] = []
    events: list[cardbench.InterruptEvent] = []
    me = threading.get_native_id()
    for _ in range(blocks):
        threads = set(os.listdir("/proc/self/task"))
        with card.interrupts(kick=lambda: raise_interrupt(card)) as irq:
            (rearming,) = set(os.listdir("/proc/self/task")) - threads
            # The re-arming thread in its read of the node, this one in wait().
            sleepers = [(int(rearming), READ, descriptor_of(f"/dev/{uio}")), (me, FUTEX, None)]
            library += timed_releases(rounds // blocks, card, lambda: events.append(irq.wait(timeout=5)),
                                      sleepers, raises=raises)
        node = os.open(f"/dev/{uio}", os.O_RDONLY)   # counts from here on

        def acknowledge() -> None:
            card.read8(INTERRUPT_ID)
            card.write8(INTERRUPT_ENABLE, 0)
            reenable_line(config)

        # The block's kick may have raised the interrupt once more after its
        # last wait returned: the card would still assert, and opening its
        # line then would cost the line itself (tests/vm/README.md).
        acknowledge()
        bare += timed_releases(rounds // blocks, card, lambda: os.read(node, 4), [(me, READ, node)], acknowledge)
        os.close(node)
    os.close(config)
    us = lambda ns: ns / 1000
    p99 = lambda values: statistics.quantiles(values, n=100)[98]
    print(f"BENCH python wait over {len(library)} interrupts each, in {blocks} blocks taking turns:"
          f" irq.wait() median {us(statistics.median(library)):.0f} us p99 {us(p99(library)):.0f} us;"
          f" bare os.read(/dev/{uio}) median {us(statistics.median(bare)):.0f} us p99 {us(p99(bare)):.0f} us")
    print(f"BENCH python wait ratio (median) {statistics.median(library) / statistics.median(bare):.3f}"
          f"  ratio (mean) {statistics.mean(library) / statistics.mean(bare):.3f} (goal <= 1.5)")
    in_driver = [event.timestamp_ns - raised for event, raised in zip(events, raises)]
    handed_over = [total - driver for total, driver in zip(library, in_driver)]
    print(f"BENCH python wait split (median): raise to the driver wait's return {us(statistics.median(in_driver)):.0f} us,"
          f" then to irq.wait()'s return {us(statistics.median(handed_over)):.0f} us (report only)")


def main() -> None:
    # A step that hangs shows where, every thread, and ends: the boot goes on.
    faulthandler.dump_traceback_later(60, exit=True)
    step, args = sys.argv[1], sys.argv[2:]
    if step == "survey":
        survey()
    elif step == "wait-data":
        wait_data(int(args[0]))
    elif step == "stall":
        stall(int(args[0]), args[1])
    elif step == "stall-ctypes":
        stall_ctypes(int(args[0]), args[1])
    elif step == "leave":
        leave(int(args[0]), args[1])
    elif step == "bench":
        bench(int(args[0]), args[1], args[2], int(args[3]))
    else:
        sys.exit(f"python_checks.py: unknown step {step!r}")


if __name__ == "__main__":
    main()
