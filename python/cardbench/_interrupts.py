"""A card's interrupts, never missed between calls: card.interrupts().

    with card.interrupts(data=True) as irq:
        card.write32(0x1C, 0x01CCBBAA)    # the stand-in: bytes, then the raise
        event = irq.wait(timeout=1.0)     # event.data == b"\\xaa\\xbb\\xcc"

The native side (cardbench._native.InterruptSubscription) keeps one driver
wait pending while the block runs and queues every interrupt; this class
adds iteration and asyncio on top of it.
"""

from __future__ import annotations

import collections
from typing import TYPE_CHECKING, Callable, Optional

from ._interrupt_errors import InterruptTimeoutError, SubscriptionClosedError
from ._native import Card, InterruptEvent, InterruptSubscription

if TYPE_CHECKING:
    import asyncio

# A loop without add_reader (Windows' proactor loop, some embedded ones)
# waits on a worker thread this long at a time, so a cancelled wait frees
# its worker soon after.
_FALLBACK_SLICE = 0.1


class Interrupts(InterruptSubscription):
    """A subscription to one card's interrupt (``card.interrupts()``).

    ``__enter__`` returns once the driver wait is pending; from then on every
    interrupt is queued as an InterruptEvent, whether or not anyone waits.
    Take them with wait(), poll(), drain(), ``for ev in irq``, ``await
    irq.wait_async()`` or ``async for ev in irq``; watch fileno() from any
    event loop. Any thread may take: each event goes to exactly one taker.
    Leaving the block closes it; see close() for the driver wait left
    pending and the kick that ends it.
    """

    def __init__(self, card: Card, data: bool = False, queue_size: int = 1024,
                 kick: Optional[Callable[[], object]] = None) -> None:
        super().__init__()
        self._loop: Optional[asyncio.AbstractEventLoop] = None
        self._waiters: collections.deque[asyncio.Future[InterruptEvent]] = collections.deque()

    def __enter__(self) -> Interrupts:
        super().__enter__()
        return self

    def __iter__(self) -> Interrupts:
        return self

    def __next__(self) -> InterruptEvent:
        """The next event (wait()); the iteration ends when the subscription is closed."""
        try:
            return self.wait()
        except SubscriptionClosedError:
            raise StopIteration from None

    def __aiter__(self) -> Interrupts:
        return self

    async def __anext__(self) -> InterruptEvent:
        """The next event (wait_async()); the iteration ends when the subscription is closed."""
        try:
            return await self.wait_async()
        except SubscriptionClosedError:
            raise StopAsyncIteration from None

    async def wait_async(self, timeout: Optional[float] = None) -> InterruptEvent:
        """The oldest interrupt caught, awaited on the running loop: through
        add_reader on fileno() where the loop has it, else on a worker thread
        that only waits and takes nothing. Raises InterruptTimeoutError after
        timeout seconds. An event is taken only on the loop's own thread, by
        a waiter not cancelled, so cancelling never loses one."""
        event = self.poll()
        if event is not None:
            return event
        # Imported here: asyncio costs an import of cardbench some 40 ms,
        # which a program that never awaits an interrupt should not pay.
        import asyncio
        loop = asyncio.get_running_loop()
        if timeout is not None and timeout <= 0:
            raise InterruptTimeoutError("no interrupt came within the timeout")
        try:
            return await self._wait_by_reader(loop, timeout)
        except NotImplementedError:
            return await self._wait_on_worker(loop, timeout)

    async def _wait_by_reader(self, loop: asyncio.AbstractEventLoop,
                              timeout: Optional[float]) -> InterruptEvent:
        if self._loop is None:
            # Raises NotImplementedError where the loop cannot watch a descriptor.
            loop.add_reader(self.fileno(), self._on_readable)
            self._loop = loop
        elif self._loop is not loop:
            raise RuntimeError("this subscription is already awaited on another event loop")
        future: asyncio.Future[InterruptEvent] = loop.create_future()
        self._waiters.append(future)
        timer = None
        if timeout is not None:
            timer = loop.call_later(timeout, self._time_out, future)
        try:
            return await future
        finally:
            if timer is not None:
                timer.cancel()
            if future in self._waiters:
                self._waiters.remove(future)
            self._stop_reading_when_idle()

    @staticmethod
    def _time_out(future: asyncio.Future[InterruptEvent]) -> None:
        if not future.done():
            future.set_exception(InterruptTimeoutError("no interrupt came within the timeout"))

    def _on_readable(self) -> None:
        # On the loop's thread, like every cancellation: a waiter still not
        # done here is not cancelled, so the event it takes is delivered.
        while self._waiters:
            future = self._waiters[0]
            if future.done():
                self._waiters.popleft()
                continue
            try:
                event = self.poll()
            except BaseException as error:  # closed, failed or forked: every waiter hears it
                self._waiters.popleft()
                future.set_exception(error)
                continue
            if event is None:
                return
            self._waiters.popleft()
            future.set_result(event)
        self._stop_reading_when_idle()

    def _stop_reading_when_idle(self) -> None:
        if self._loop is not None and not any(not f.done() for f in self._waiters):
            loop, self._loop = self._loop, None
            if not loop.is_closed():
                try:
                    loop.remove_reader(self.fileno())
                except SubscriptionClosedError:
                    pass

    async def _wait_on_worker(self, loop: asyncio.AbstractEventLoop,
                              timeout: Optional[float]) -> InterruptEvent:
        deadline = None if timeout is None else loop.time() + timeout
        while True:
            event = self.poll()
            if event is not None:
                return event
            slice_ = _FALLBACK_SLICE
            if deadline is not None:
                left = deadline - loop.time()
                if left <= 0:
                    raise InterruptTimeoutError("no interrupt came within the timeout")
                slice_ = min(slice_, left)
            await loop.run_in_executor(None, self._await_ready, slice_)


Interrupts.__module__ = "cardbench"
