"""card.interrupts() under asyncio: on a selector loop (add_reader on
fileno()) and on a loop that cannot watch a descriptor (the worker-thread
fallback), a timeout, a cancelled wait that loses nothing, and delivery."""

from __future__ import annotations

import asyncio
import contextlib
from collections.abc import Callable, Iterator

import pytest

import cardbench
from hang_guard import no_test_hangs  # noqa: F401 (an autouse fixture)

RAISE = 0x1F


class LoopWithoutReaders(asyncio.SelectorEventLoop):
    """A loop like Windows' proactor one: it cannot watch a descriptor."""

    def add_reader(self, *args: object, **kwargs: object) -> None:
        raise NotImplementedError


LOOPS: dict[str, Callable[[], asyncio.AbstractEventLoop]] = {
    "add_reader": asyncio.SelectorEventLoop,
    "fallback": LoopWithoutReaders,
}


@pytest.fixture(scope="module")
def card() -> Iterator[cardbench.Card]:
    card = cardbench.open("standin").card(1)
    yield card
    assert cardbench.pending_driver_waits() == 0


@pytest.mark.parametrize("loop_factory", LOOPS.values(), ids=LOOPS.keys())
def test_timeout_cancel_then_delivery(card: cardbench.Card,
                                      loop_factory: Callable[[], asyncio.AbstractEventLoop]) -> None:
    async def scenario() -> None:
        with card.interrupts(kick=lambda: card.write8(RAISE, 0)) as irq:
            loop = asyncio.get_running_loop()
            started = loop.time()
            with pytest.raises(cardbench.InterruptTimeoutError):
                await irq.wait_async(timeout=0.05)
            assert loop.time() - started >= 0.05

            # Cancelled while waiting: the interrupt raised right after stays queued.
            waiter = asyncio.create_task(irq.wait_async())
            await asyncio.sleep(0.02)
            waiter.cancel()
            card.write8(RAISE, 0)
            with pytest.raises(asyncio.CancelledError):
                await waiter
            await asyncio.sleep(0.02)

            assert (await irq.wait_async(timeout=2)).sequence == 0
            loop.call_later(0.05, card.write8, RAISE, 0)
            assert (await irq.wait_async(timeout=2)).sequence == 1

            # async for ends when the subscription is closed.
            loop.call_later(0.05, card.write8, RAISE, 0)
            loop.call_later(0.3, irq.close)
            assert [event.sequence async for event in irq] == [2]

    with asyncio.Runner(loop_factory=loop_factory) as runner:
        runner.run(scenario())


@pytest.mark.asyncio
async def test_a_hundred_subscriptions_on_one_loop(card: cardbench.Card) -> None:
    with contextlib.ExitStack() as stack:
        subscriptions = [stack.enter_context(card.interrupts()) for _ in range(100)]
        assert cardbench.pending_driver_waits() == 100
        waits = asyncio.gather(*(irq.wait_async(timeout=5) for irq in subscriptions))
        await asyncio.sleep(0.05)
        card.write8(RAISE, 0)
        events = await waits
    assert [event.sequence for event in events] == [0] * 100
    # Closed without a kick: the first raise ends every last wait on the card.
    assert all(irq.end_pending_wait(kick=lambda: card.write8(RAISE, 0)) for irq in subscriptions)
    assert cardbench.pending_driver_waits() == 0


@pytest.mark.asyncio
async def test_two_waiters_on_one_subscription_get_one_event_each(card: cardbench.Card) -> None:
    with card.interrupts(kick=lambda: card.write8(RAISE, 0)) as irq:
        waits = asyncio.gather(irq.wait_async(timeout=5), irq.wait_async(timeout=5))
        await asyncio.sleep(0.02)
        card.write8(RAISE, 0)
        await asyncio.sleep(0.02)
        card.write8(RAISE, 0)
        assert sorted(event.sequence for event in await waits) == [0, 1]
