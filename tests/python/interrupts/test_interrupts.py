"""card.interrupts() on the stand-in: every interrupt delivered, whatever the
consumer was doing when it came (not waiting yet, stalled behind the GIL,
timed out, cancelled), to exactly one taker.

The stand-in's card registers: 1B is its timer (n x 10 ms, 0 stops it),
1C-1E the data bytes an interrupt delivers, 1F raises the interrupt when
written and counts the raises (low byte) when read."""

from __future__ import annotations

import os
import select
import signal
import subprocess
import sys
import threading
import time
from collections.abc import Callable, Iterator
from typing import IO

import pytest

import cardbench
from hang_guard import no_test_hangs  # noqa: F401 (an autouse fixture)

TIMER, DATA, RAISE = 0x1B, 0x1C, 0x1F


@pytest.fixture(scope="module")
def bench() -> cardbench.Bench:
    return cardbench.open("standin")


@pytest.fixture
def card(bench: cardbench.Bench) -> Iterator[cardbench.Card]:
    card = bench.card(0)
    yield card
    card.write8(TIMER, 0)
    # No test leaves a driver wait behind for the next.
    assert cardbench.pending_driver_waits() == 0


def kicker(card: cardbench.Card) -> Callable[[], None]:
    return lambda: card.write8(RAISE, 0)


def raised(card: cardbench.Card) -> int:
    return card.read8(RAISE)


def thread_count() -> int:
    return len(os.listdir("/proc/self/task"))


def assert_no_gap(events: list[cardbench.InterruptEvent]) -> None:
    assert [e.sequence for e in events] == list(range(len(events)))
    assert all(e.dropped_before == 0 for e in events)


@pytest.mark.parametrize("data", [True, False])
def test_an_interrupt_raised_inside_the_block_is_delivered(card: cardbench.Card, data: bool) -> None:
    with card.interrupts(data=data, kick=kicker(card)) as irq:
        card.write32(DATA, 0x01CCBBAA)  # the bytes AA BB CC, then the raise
        event = irq.wait(timeout=2)
    assert event.sequence == 0
    assert event.data == (b"\xaa\xbb\xcc" if data else None)
    assert event.dropped_before == 0 and event.rearm_gap == 0.0
    assert abs(event.timestamp - time.monotonic()) < 5
    assert abs(event.timestamp_ns * 1e-9 - event.timestamp) < 1e-6


def test_an_interrupt_raised_before_wait_is_kept(card: cardbench.Card) -> None:
    with card.interrupts(kick=kicker(card)) as irq:
        card.write8(RAISE, 0)
        time.sleep(0.2)
        assert irq.wait(0).sequence == 0
        assert irq.poll() is None


def test_the_timer_at_50_ms_for_a_second_loses_nothing(card: cardbench.Card) -> None:
    with card.interrupts(kick=kicker(card)) as irq:
        before = raised(card)
        card.write8(TIMER, 5)
        events = []
        end = time.monotonic() + 1.0
        while time.monotonic() < end:
            try:
                events.append(irq.wait(0.1))
            except cardbench.InterruptTimeoutError:
                pass
        card.write8(TIMER, 0)
        count = (raised(card) - before) & 0xFF
        time.sleep(0.05)
        events += irq.drain()
    assert len(events) >= 18
    assert len(events) == count
    assert_no_gap(events)
    assert all(e.rearm_gap < 0.05 for e in events)


def test_during_a_gil_stall_every_interrupt_the_card_raised_is_delivered(card: cardbench.Card) -> None:
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1.0)
    try:
        with card.interrupts(kick=kicker(card)) as irq:
            spinning = threading.Event()

            def spin() -> None:  # holds the GIL for a second: nothing here lets it go
                spinning.set()
                end = time.monotonic() + 1.0
                while time.monotonic() < end:
                    pass

            before = raised(card)
            card.write8(TIMER, 1)  # every 10 ms
            spinner = threading.Thread(target=spin)
            asked = time.monotonic()
            spinner.start()  # waits for the spinner, which holds the GIL from then on
            events, late = [], time.monotonic() - asked
            while spinner.is_alive() or not spinning.is_set():
                try:
                    event = irq.wait(0.05)
                except cardbench.InterruptTimeoutError:
                    continue
                late = max(late, time.monotonic() - event.timestamp)
                events.append(event)
            spinner.join()
            card.write8(TIMER, 0)
            count = (raised(card) - before) & 0xFF
            time.sleep(0.05)
            events += irq.drain()
    finally:
        sys.setswitchinterval(interval)
    assert late > 0.5, "this thread was never held off the GIL"
    assert count >= 50
    assert len(events) == count
    assert_no_gap(events)


def test_a_timed_out_wait_raises_in_time_and_leaves_no_thread(card: cardbench.Card) -> None:
    with card.interrupts(kick=kicker(card)) as irq:
        start = time.monotonic()
        with pytest.raises(TimeoutError):
            irq.wait(0.05)
        assert 0.05 <= time.monotonic() - start < 0.2
        threads = thread_count()
        for _ in range(100):
            with pytest.raises(cardbench.InterruptTimeoutError):
                irq.wait(0.001)
        assert thread_count() == threads
        assert cardbench.pending_driver_waits() == 1


# Python turns SIGINT into KeyboardInterrupt only where it was not ignored
# when the interpreter started, and a test runner in the background starts
# its children with it ignored: the child asks for it itself, as an
# interactive program would have it.
CHILD_BLOCKED_IN_WAIT = """
import signal, cardbench
signal.signal(signal.SIGINT, signal.default_int_handler)
card = cardbench.open("standin").card(0)
with card.interrupts(kick=lambda: card.write8(0x1F, 0)) as irq:
    print("ready", flush=True)
    try:
        irq.wait()
    except KeyboardInterrupt:
        print("interrupted", flush=True)
"""


def line_within(stream: IO[str], seconds: float) -> str:
    ready, _, _ = select.select([stream], [], [], seconds)
    return stream.readline() if ready else "(nothing)"


def test_ctrl_c_interrupts_a_blocked_wait() -> None:
    child = subprocess.Popen([sys.executable, "-c", CHILD_BLOCKED_IN_WAIT],
                             stdout=subprocess.PIPE, text=True)
    try:
        assert child.stdout is not None
        assert line_within(child.stdout, 30) == "ready\n"
        time.sleep(0.2)  # into wait()
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        assert line_within(child.stdout, 5) == "interrupted\n"
        assert time.monotonic() - sent < 0.5
        assert child.wait(5) == 0
    finally:
        child.kill()
        child.wait()


def test_each_event_goes_to_exactly_one_waiting_thread(card: cardbench.Card) -> None:
    got: list[list[int]] = [[] for _ in range(4)]
    with card.interrupts(kick=kicker(card)) as irq:
        def take(mine: list[int]) -> None:
            for event in irq:
                mine.append(event.sequence)

        takers = [threading.Thread(target=take, args=(mine,)) for mine in got]
        for taker in takers:
            taker.start()
        before = raised(card)
        card.write8(TIMER, 1)
        time.sleep(0.5)
        card.write8(TIMER, 0)
        count = (raised(card) - before) & 0xFF
        time.sleep(0.05)
        while irq.driver_wait_pending and sum(map(len, got)) < count:
            time.sleep(0.01)
        irq.close()  # ends the iterations
        for taker in takers:
            taker.join(5)
    taken = sorted(s for mine in got for s in mine)
    assert count > 20
    assert taken == list(range(count))


def child_status(pid: int, limit: float = 20.0) -> int:
    """The forked child's wait status; killed, and -1, if it is still running
    after limit seconds (a child of a threaded process can deadlock on a lock
    another thread held at the fork)."""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return status
        time.sleep(0.01)
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    return -1


def test_use_outside_the_block_and_in_a_forked_child_raises(card: cardbench.Card) -> None:
    irq = card.interrupts(kick=kicker(card))
    with pytest.raises(cardbench.SubscriptionClosedError, match="not started"):
        irq.wait(0)
    with irq:
        pid = os.fork()
        if pid == 0:
            try:
                irq.poll()
                code = 1
            except cardbench.ForkedChildError:
                code = 0
            except BaseException:
                code = 2
            os._exit(code)
        assert child_status(pid) == 0
        card.write8(RAISE, 0)
        assert irq.wait(2).sequence == 0  # the parent's goes on
    with pytest.raises(cardbench.SubscriptionClosedError, match="closed"):
        irq.wait(0)
    with pytest.raises(cardbench.SubscriptionClosedError):
        irq.__enter__()


def test_leaving_without_a_kick_leaves_the_last_wait_pending_until_one(card: cardbench.Card) -> None:
    with card.interrupts() as irq:
        pass
    assert irq.closed and irq.driver_wait_pending
    assert cardbench.pending_driver_waits() == 1
    assert not irq.end_pending_wait(kick=lambda: None, timeout=0.05)
    assert irq.end_pending_wait(kick=kicker(card))
    assert cardbench.pending_driver_waits() == 0


@pytest.mark.parametrize("size", [0, -1])
def test_a_queue_of_no_room_is_refused(card: cardbench.Card, size: int) -> None:
    with pytest.raises(ValueError):
        card.interrupts(queue_size=size)


@pytest.mark.parametrize("timeout, error", [(-1, ValueError), (float("nan"), ValueError), ("1", TypeError)])
def test_a_timeout_that_is_no_number_of_seconds_is_refused(card: cardbench.Card, timeout: object,
                                                           error: type[Exception]) -> None:
    with card.interrupts(kick=kicker(card)) as irq:
        card.write8(RAISE, 0)
        time.sleep(0.02)
        with pytest.raises(error):
            irq.wait(timeout)  # type: ignore[arg-type]
        assert irq.wait(0).sequence == 0  # nothing was taken


def test_a_full_queue_says_what_it_dropped(card: cardbench.Card) -> None:
    with card.interrupts(queue_size=2, kick=kicker(card)) as irq:
        for _ in range(5):
            card.write8(RAISE, 0)
            time.sleep(0.02)  # re-armed before the next
        first, second = irq.drain()
    assert (first.sequence, first.dropped_before) == (3, 3)
    assert (second.sequence, second.dropped_before) == (4, 0)


def test_stress_port_calls_on_eight_threads_beside_two_subscriptions(bench: cardbench.Bench) -> None:
    cards = [bench.card(0), bench.card(1)]
    errors: list[BaseException] = []

    def port_calls(n: int) -> None:
        card = cards[1]
        try:
            for i in range(10_000):
                card.write8(n, i & 0xFF)
                assert card.read8(n) == i & 0xFF
        except BaseException as error:
            errors.append(error)

    with cards[0].interrupts(data=True, kick=kicker(cards[0])) as irq0, \
            cards[1].interrupts(kick=kicker(cards[1])) as irq1:
        before = [raised(c) for c in cards]
        for c in cards:
            c.write8(TIMER, 2)  # every 20 ms: fewer than 256 (the count's byte) in 5 s
        started = time.monotonic()
        workers = [threading.Thread(target=port_calls, args=(n,)) for n in range(8)]
        for worker in workers:
            worker.start()
        got: list[list[cardbench.InterruptEvent]] = [[], []]
        while any(w.is_alive() for w in workers) or time.monotonic() - started < 0.3:
            for irq, mine in zip((irq0, irq1), got):
                mine += irq.drain()
            time.sleep(0.01)
        for worker in workers:
            worker.join()
        for c in cards:
            c.write8(TIMER, 0)
        counts = [(raised(c) - b) & 0xFF for c, b in zip(cards, before)]
        time.sleep(0.05)
        for irq, mine in zip((irq0, irq1), got):
            mine += irq.drain()
    assert errors == []
    for mine, count in zip(got, counts):
        assert len(mine) == count > 0
        assert_no_gap(mine)
