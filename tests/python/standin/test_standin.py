"""The module on the stand-in: the same answers as cardbench-cli, byte for
byte, and the typed calls and the command language on one register file."""

import subprocess

import pytest

import cardbench
from conftest import CLI


@pytest.fixture(scope="module")
def bench() -> cardbench.Bench:
    return cardbench.open("standin")


def test_survey_lines_are_the_clis_bytes(bench: cardbench.Bench) -> None:
    cli = subprocess.run([CLI, "--cards"], capture_output=True, check=True).stdout
    assert ("\n".join(bench.survey_lines()) + "\n").encode() == cli


def test_survey_records_match_the_lines(bench: cardbench.Bench) -> None:
    entries = bench.survey()
    assert [(e.index, e.id, e.base, e.status, e.failed_query) for e in entries] == [
        (0, 0xCA7D0001, 0x300, 0, None),
        (1, 0xCA7D0002, 0x320, 0, None),
    ]
    assert bench.survey_lines()[1:] == [f"{e.index:X}: {e.id:X} @ {e.base:X}" for e in entries]


# Each sequence in a fresh CLI and through command(): the same answers.
COMMAND_SEQUENCES = [
    ["300<1FF", "0+0>0000", "300>00"],
    ["1+4<0", "1+5<A5", "1+6<00", "1+7<0", "325>00", "1+4>00000000", "1+4>0000000000000000000"],
    ["0+2<0", "0+2>0", "302>0", "000000302>00", "0+2<FFFFFFFF", "0+2>0000000"],
    ["FFFF>00", "FFFF<12", "FFFF>0000", "0+0<5", "0+0>0"],
]


@pytest.mark.parametrize("commands", COMMAND_SEQUENCES)
def test_command_answers_are_the_clis(bench: cardbench.Bench, commands: list[str]) -> None:
    cli = subprocess.run([CLI, *commands], capture_output=True, text=True, check=True).stdout
    assert [bench.command(c) for c in commands] == cli.splitlines()


def test_command_of_the_guide(bench: cardbench.Bench) -> None:
    assert bench.command("300<1FF") == "300<01FF"


@pytest.mark.parametrize("text, message", [
    ("$1G<00", "'$$1G' is not a valid integer value"),
    ("300<1G", "'$1G' is not a valid integer value"),
    ("zz+300>00", "'$zz' is not a valid integer value"),
    ("300<1FFFFFFFFF", "'$1FFFFFFFFF' is not a valid integer value"),
    ("0+2>", "'$' is not a valid integer value"),
    ("300", 'Error in "300".'),
    ("0+300", 'Error in "300".'),
    ("", 'Error in "".'),
])
def test_bad_commands_carry_the_languages_message(bench: cardbench.Bench, text: str, message: str) -> None:
    before = bench.command("0+3>00")
    with pytest.raises(cardbench.CommandSyntaxError) as raised:
        bench.command(text)
    assert isinstance(raised.value, ValueError)
    assert str(raised.value) == message
    assert bench.command("0+3>00") == before


def test_typed_calls_and_commands_share_the_registers(bench: cardbench.Bench) -> None:
    card = bench.card(1)
    card.write8(6, 0x5A)
    assert bench.command("1+6>00") == "1+6>5A"
    assert bench.ports.read8(0x326) == 0x5A
    bench.command("306<BEEF")
    assert bench.card(0).read16(6) == 0xBEEF
    bench.ports.write32(0x308, 0x12345678)
    assert bench.command("0+8>00000000") == "0+8>12345678"
    assert card.index == 1 and card.id == 0xCA7D0002 and card.base == 0x320
