"""The module on the scripted fake, which records every library call: the
calls each method makes, and what reaches the library when an argument
is refused (nothing)."""

from __future__ import annotations

from typing import Any, Callable

import pytest
from hypothesis import given, strategies as st

import cardbench
from fake_driver import Fake, FakeCard, PATH

fake = Fake()
bench = cardbench.open(PATH)

CARDS = [FakeCard(id=0xA, base=0x300), FakeCard(id=0xB, base=0x320), FakeCard(id=0xC, base=0x340)]


@pytest.fixture(autouse=True)
def three_cards() -> None:
    fake.reset(CARDS)


def test_a_card_write_is_one_relative_call() -> None:
    card = bench.card(2)
    fake.clear_calls()
    card.write32(0x10, 0x12345)
    assert fake.calls() == ["RelOutPortL(2,10,12345)"]


@pytest.mark.parametrize("call, recorded", [
    (lambda: bench.card(1).write8(0x1F, 0xFF), "RelOutPortB(1,1F,FF)"),
    (lambda: bench.card(0).write16(0, 0xFFFF), "RelOutPort(0,0,FFFF)"),
    (lambda: bench.card(0).read8(5), "RelInPortB(0,5)"),
    (lambda: bench.card(1).read16(6), "RelInPort(1,6)"),
    (lambda: bench.card(2).read32(0xFFFFFFFF), "RelInPortL(2,FFFFFFFF)"),
    (lambda: bench.ports.write8(0x300, 0), "OutPortB(300,0)"),
    (lambda: bench.ports.write16(0xFFFF, 0x1234), "OutPort(FFFF,1234)"),
    (lambda: bench.ports.write32(0x300, 0xFFFFFFFF), "OutPortL(300,FFFFFFFF)"),
    (lambda: bench.ports.read8(0x300), "InPortB(300)"),
    (lambda: bench.ports.read16(0x302), "InPort(302)"),
    (lambda: bench.ports.read32(0x304), "InPortL(304)"),
    (lambda: bench.command("2+10<00012345"), "RelOutPortL(2,10,12345)"),
    (lambda: bench.command("300>00"), "InPortB(300)"),
])
def test_each_call_reaches_its_library_function(call: Callable[[], object], recorded: str) -> None:
    call()
    assert fake.port_calls() == [recorded]


def test_an_8_bit_read_keeps_8_bits() -> None:
    fake.set_read_value(0x1234)
    assert bench.ports.read8(0x300) == 0x34
    assert bench.card(0).read8(0) == 0x34
    assert bench.command("300>00") == "300>34"
    assert bench.ports.read16(0x300) == 0x1234


@pytest.mark.parametrize("call", [
    lambda: bench.ports.write8(0x300, 256),
    lambda: bench.card(0).write8(0, 256),
    lambda: bench.card(0).write8(0, -1),
    lambda: bench.card(0).write16(0, 0x10000),
    lambda: bench.ports.write32(0, 1 << 32),
    lambda: bench.ports.write8(1 << 32, 0),
    lambda: bench.ports.read8(-1),
    lambda: bench.card(0).read32(1 << 100),
])
def test_out_of_range_raises_and_writes_nothing(call: Callable[[], object]) -> None:
    fake.clear_calls()
    with pytest.raises(cardbench.OutOfRangeError) as raised:
        call()
    assert isinstance(raised.value, ValueError)
    assert fake.port_calls() == []


@pytest.mark.parametrize("call", [
    lambda: bench.card(0).read8("x"),  # type: ignore[arg-type]
    lambda: bench.card(0).write8(0, 1.0),  # type: ignore[arg-type]
    lambda: bench.card(0).write8(0, None),  # type: ignore[arg-type]
    lambda: bench.ports.write16(0),  # type: ignore[call-arg]
    lambda: bench.ports.write16(0, 1, 2),  # type: ignore[call-arg]
    lambda: bench.command(b"300<00"),  # type: ignore[arg-type]
    lambda: bench.card("0"),  # type: ignore[arg-type]
])
def test_wrong_types_raise_type_error_and_write_nothing(call: Callable[[], object]) -> None:
    fake.clear_calls()
    with pytest.raises(TypeError):
        call()
    assert fake.port_calls() == []


@pytest.mark.parametrize("index", [-1, 3, 1 << 40, -(1 << 70)])
def test_a_card_outside_the_survey(index: int) -> None:
    with pytest.raises(cardbench.CardIndexError) as raised:
        bench.card(index)
    assert isinstance(raised.value, IndexError)
    assert str(raised.value) == f"card {index} is not in the survey: the library reports cards 0..2"
    assert fake.port_calls() == []


def test_survey_records_and_lines_with_failed_queries() -> None:
    fake.reset([FakeCard(id=5, base=0x300), FakeCard(id_status=7), FakeCard(id=9, base_status=4),
                FakeCard(id_status=0xDEADBEEF)])
    assert bench.survey() == [
        cardbench.SurveyEntry(0, 5, 0x300, 0, None),
        cardbench.SurveyEntry(1, None, None, 7, "QueryCardID"),
        cardbench.SurveyEntry(2, 9, None, 4, "QueryCardBase"),
        cardbench.SurveyEntry(3, None, None, 0xDEADBEEF, "QueryCardID"),
    ]
    assert bench.survey_lines() == ["4 cards detected", "0: 5 @ 300", "1: error 7 in QueryCardID.",
                                    "2: error 4 in QueryCardBase.", "3: error 3735928559 in QueryCardID."]


def test_a_status_raises_its_class_with_function_and_card() -> None:
    fake.reset([FakeCard(), FakeCard(id_status=14), FakeCard(base_status=6)])
    with pytest.raises(cardbench.CardBusyError) as busy:
        bench.card(1).id
    assert (busy.value.status, busy.value.function, busy.value.card) == (14, "QueryCardID", 1)
    with pytest.raises(cardbench.DeviceGoneError) as gone:
        bench.card(2).base
    assert (gone.value.status, gone.value.function, gone.value.card) == (6, "QueryCardBase", 2)
    assert str(busy.value) == ("QueryCardID on card 1 returned status 14: " + cardbench.CardBusyError.text +
                               ". What to do: " + cardbench.CardBusyError.hint)


STANDARD_BASES = {1: IndexError, 2: ValueError, 3: PermissionError, 7: PermissionError,
                  12: PermissionError, 13: FileNotFoundError}


@pytest.mark.parametrize("status", range(1, 17))
def test_each_table_status_has_its_own_class(status: int) -> None:
    fake.reset([FakeCard(id_status=status)])
    with pytest.raises(cardbench.DriverStatusError) as raised:
        bench.card(0).id
    error = raised.value
    assert type(error) is not cardbench.DriverStatusError and type(error).number == status
    assert type(error).__name__ in cardbench.__all__ and getattr(cardbench, type(error).__name__) is type(error)
    assert error.hint and error.hint in str(error) and error.text in (type(error).__doc__ or "")
    if status in STANDARD_BASES:
        assert isinstance(error, STANDARD_BASES[status])
    else:
        assert not isinstance(error, (IndexError, ValueError, OSError))


def test_an_unknown_status_is_a_plain_driver_status_error() -> None:
    fake.reset([FakeCard(id_status=77)])
    with pytest.raises(cardbench.DriverStatusError) as raised:
        bench.card(0).id
    assert type(raised.value) is cardbench.DriverStatusError
    assert raised.value.status == 77


# Anything a caller might pass: each call either works or raises TypeError
# or a CardbenchError, and a refused call reaches no port.
anything = st.one_of(
    st.integers(-(1 << 70), 1 << 70), st.integers(0, 0x1_0000_0000), st.text(max_size=20),
    st.binary(max_size=8), st.floats(), st.none(), st.booleans(), st.lists(st.integers(), max_size=2),
)
METHODS: dict[str, Callable[..., Any]] = {
    "read8": lambda c, a, b: c.read8(a), "read16": lambda c, a, b: c.read16(a),
    "read32": lambda c, a, b: c.read32(a), "write8": lambda c, a, b: c.write8(a, b),
    "write16": lambda c, a, b: c.write16(a, b), "write32": lambda c, a, b: c.write32(a, b),
}


@given(st.sampled_from(sorted(METHODS)), st.booleans(), anything, anything)
def test_any_input_raises_a_typed_error_or_works(method: str, relative: bool, a: object, b: object) -> None:
    target = bench.card(2) if relative else bench.ports
    fake.clear_calls()
    try:
        METHODS[method](target, a, b)
    except (TypeError, cardbench.CardbenchError):
        assert fake.port_calls() == []
    else:
        assert len(fake.port_calls()) == 1


@given(anything)
def test_any_card_index_or_command(value: object) -> None:
    fake.clear_calls()
    try:
        bench.card(value)  # type: ignore[arg-type]
    except (TypeError, cardbench.CardIndexError):
        pass
    try:
        bench.command(value)  # type: ignore[arg-type]
    except (TypeError, cardbench.CommandSyntaxError):
        assert fake.port_calls() == []
    assert len(fake.port_calls()) <= 1


@given(st.text(alphabet="0123456789abcdefABCDEFG+<>$ -x\x00", max_size=24))
def test_any_command_text(text: str) -> None:
    fake.clear_calls()
    try:
        answer = bench.command(text)
    except cardbench.CommandSyntaxError:
        assert fake.port_calls() == []
    else:
        assert len(fake.port_calls()) == 1
        assert bench.command(answer) == answer
