"""card.interrupts() on the scripted fake, whose waits block until released
here: the driver calls a subscription makes, a failed wait's status as its
exception, and the last wait ended only by a kick."""

from __future__ import annotations

import ctypes

import pytest

import cardbench
from fake_driver import Fake, FakeCard, PATH

fake = Fake()
bench = cardbench.open(PATH)
fake.lib.lorvan_fake_await_pending_waits.argtypes = [ctypes.c_size_t, ctypes.c_int]
fake.lib.lorvan_fake_release_wait.argtypes = [ctypes.c_int32, ctypes.c_uint32, ctypes.c_char_p]
fake.lib.lorvan_fake_release_all_waits.argtypes = [ctypes.c_int32, ctypes.c_uint32, ctypes.c_char_p]
fake.lib.lorvan_fake_pending_waits.restype = ctypes.c_size_t


def release(card: int, status: int = 0, data: bytes = b"\0\0\0") -> None:
    """Releases the card's wait once the subscription has it pending."""
    assert fake.lib.lorvan_fake_await_pending_waits(1, 5000)
    assert fake.lib.lorvan_fake_release_wait(card, status, data)


def release_all() -> None:
    fake.lib.lorvan_fake_release_all_waits(-1, 0, b"\0\0\0")


@pytest.fixture(autouse=True)
def two_cards() -> None:
    fake.reset([FakeCard(id=0xA, base=0x300), FakeCard(id=0xB, base=0x320)])


@pytest.mark.parametrize("data, call", [(False, "WaitForIRQ(1)"), (True, "WaitForIRQData(1,3)")])
def test_a_failed_wait_raises_its_status_after_the_events_before_it(data: bool, call: str) -> None:
    card = bench.card(1)
    fake.clear_calls()
    with card.interrupts(data=data) as irq:
        assert fake.calls() == [call]  # pending when __enter__ returned
        release(1, data=b"\x01\x02\x03")
        release(1, status=14)
        first = irq.wait(5)
        assert (first.sequence, first.data) == (0, b"\x01\x02\x03" if data else None)
        with pytest.raises(cardbench.CardBusyError) as raised:
            irq.wait(5)
        assert (raised.value.status, raised.value.function, raised.value.card) == (
            14, call.split("(")[0], 1)
        with pytest.raises(cardbench.CardBusyError):
            irq.poll()  # and so does every take after it
    assert fake.calls() == [call, call]  # not re-armed after the failure
    assert cardbench.pending_driver_waits() == 0


def test_the_last_wait_stays_pending_until_a_kick_ends_it() -> None:
    with bench.card(0).interrupts() as irq:
        pass
    assert fake.lib.lorvan_fake_pending_waits() == 1
    assert cardbench.pending_driver_waits() == 1
    kicks = []
    assert not irq.end_pending_wait(kick=lambda: kicks.append(1), timeout=0.1)
    assert len(kicks) >= 2
    assert irq.end_pending_wait(kick=release_all)
    assert fake.lib.lorvan_fake_pending_waits() == 0
    assert cardbench.pending_driver_waits() == 0


def test_a_kick_given_at_the_start_ends_the_last_wait_on_leaving() -> None:
    with bench.card(0).interrupts(kick=release_all) as irq:
        release(0)
        assert irq.wait(5).sequence == 0
    assert not irq.driver_wait_pending
    assert fake.lib.lorvan_fake_pending_waits() == 0
