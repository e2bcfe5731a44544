"""Catches a stand-in card's interrupts: one raised with data bytes, the
card's timer for a quarter of a second, then the same under asyncio, and
leaves no driver wait behind."""

import asyncio
import time

import cardbench


def raise_interrupt(card: cardbench.Card) -> None:
    card.write8(0x1F, 0)  # the stand-in raises the card's interrupt on any write to 1F


async def wait_on_loop(card: cardbench.Card) -> cardbench.InterruptEvent:
    with card.interrupts(kick=lambda: raise_interrupt(card)) as irq:
        asyncio.get_running_loop().call_later(0.05, raise_interrupt, card)
        return await irq.wait_async(timeout=2.0)


def main() -> int:
    card = cardbench.open("standin").card(0)
    with card.interrupts(data=True, kick=lambda: raise_interrupt(card)) as irq:
        card.write32(0x1C, 0x01CCBBAA)  # data bytes AA BB CC, then the raise
        event = irq.wait(timeout=2.0)
        assert event.data is not None
        print(f"interrupt {event.sequence}: data {event.data.hex(' ')}")

        card.write8(0x1B, 5)  # the timer: every 50 ms, for a quarter of a second
        time.sleep(0.25)
        card.write8(0x1B, 0)
        time.sleep(0.01)
        for event in irq.drain():
            print(f"interrupt {event.sequence}, re-armed in {event.rearm_gap * 1e6:.0f} us")
    print(f"under asyncio: interrupt {asyncio.run(wait_on_loop(card)).sequence}")
    print(f"driver waits left pending: {cardbench.pending_driver_waits()}")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
