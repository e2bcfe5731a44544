"""Properties of the command language through the module, on the stand-in.
The ports chosen leave out each card's timer, data and interrupt registers
(1B..1F), which change between two accesses on their own."""

from __future__ import annotations

from hypothesis import given, strategies as st

import cardbench

bench = cardbench.open("standin")

WIDTH_DIGITS = {1: 2, 2: 4, 4: 8}
READS = {1: "read8", 2: "read16", 4: "read32"}
WRITES = {1: "write8", 2: "write16", 4: "write32"}


BASES = {0: 0x300, 1: 0x320}


def _clear_of_live_registers(card: int | None, port: int, size: int) -> bool:
    first = port + (BASES[card] if card is not None else 0)
    return all(not (0x31B <= p <= 0x31F or 0x33B <= p <= 0x33F) for p in range(first, first + size))


@st.composite
def accesses(draw: st.DrawFn) -> tuple[int | None, int, int, int | None]:
    """(card or None, port, size in bytes, value to write or None to read)."""
    card = draw(st.sampled_from([None, 0, 1]))
    size = draw(st.sampled_from([1, 2, 4]))
    if card is None:
        port = draw(st.one_of(st.integers(0x2F0, 0x34F), st.integers(0, 0xFFFF)))
    else:
        port = draw(st.integers(0, 0x3F))
    value = draw(st.none() | st.integers(0, (1 << (8 * size)) - 1))
    if not _clear_of_live_registers(card, port, size):
        port = 0 if card is not None else 0x300
    return card, port, size, value


def _command_text(card: int | None, port: int, size: int, value: int | None, digits: int) -> str:
    prefix = "" if card is None else f"{card:X}+"
    op = ">" if value is None else "<"
    return f"{prefix}{port:X}{op}{(value or 0):0{digits}X}"


@given(accesses(), st.integers(0, 3))
def test_every_answer_is_its_own_fixed_point(access: tuple[int | None, int, int, int | None],
                                             extra_zeros: int) -> None:
    card, port, size, value = access
    typed = _command_text(card, port, size, value, WIDTH_DIGITS[size])
    # The same access typed with leading zeros and lower-case digits.
    text = typed.lower().replace("+", "+" + "0" * extra_zeros, 1) if card is not None else "0" * extra_zeros + typed.lower()
    answer = bench.command(text)
    assert bench.command(answer) == answer


@given(accesses())
def test_command_and_typed_calls_agree(access: tuple[int | None, int, int, int | None]) -> None:
    card, port, size, value = access
    target: cardbench.Card | cardbench.Ports = bench.ports if card is None else bench.card(card)
    read, write = getattr(target, READS[size]), getattr(target, WRITES[size])
    read_text = _command_text(card, port, size, None, WIDTH_DIGITS[size])

    def language_read() -> int:
        answer = bench.command(read_text)
        assert answer.startswith(read_text[:-WIDTH_DIGITS[size]])
        return int(answer.split(">")[1], 16)

    if value is not None:
        # A typed write, then both reads; a write in the language, then both.
        write(port, value)
        assert language_read() == read(port)
        assert bench.command(_command_text(card, port, size, value, WIDTH_DIGITS[size])).endswith(
            f"<{value:0{WIDTH_DIGITS[size]}X}")
    assert language_read() == read(port)
