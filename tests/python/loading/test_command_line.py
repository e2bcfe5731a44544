"""python3 -m cardbench: info, cards and command, each in its own process."""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

import pytest

import cardbench
from conftest import CLI

STANDIN = os.path.realpath(Path(cardbench.__file__).parent / "lorvan-standin" / "libLORVAN.so.1")


def module(*arguments: str, **variables: str) -> subprocess.CompletedProcess[str]:
    env = {k: v for k, v in os.environ.items() if k not in ("CARDBENCH_LORVAN", "LORVAN_PORT_GRANTS")}
    env.update(variables)
    return subprocess.run([sys.executable, "-m", "cardbench", *arguments], capture_output=True, text=True,
                          env=env, timeout=60)


def test_info_names_library_choice_python_grants_groups_and_survey() -> None:
    result = module("info", CARDBENCH_LORVAN="standin", LORVAN_PORT_GRANTS="300:20,C000:100")
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert lines[0] == f"library: {STANDIN}"
    assert lines[1] == "chosen by: $CARDBENCH_LORVAN=standin"
    assert lines[2].startswith("alternative: ")
    assert lines[3] == f"python: {sys.version.split()[0]} ({sys.executable})"
    assert lines[4:6] == ["port grants: 300-31F", "port grants: C000-C0FF"]
    assert lines[6].startswith("groups: ") and "lorvan: " in lines[6]
    assert lines[7:] == ["2 cards detected", "0: CA7D0001 @ 300", "1: CA7D0002 @ 320"]


def test_info_without_lorvan_run_or_a_library() -> None:
    result = module("info", CARDBENCH_LORVAN="/nonexistent/libLORVAN.so.1")
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert lines[0].startswith("library: cannot load the LORVAN driver library /nonexistent/libLORVAN.so.1: ")
    assert "port grants: none (not started through lorvan-run)" in lines
    assert not any(line.endswith("cards detected") for line in lines)


def test_cards_are_the_clis() -> None:
    cli = subprocess.run([CLI, "--cards"], capture_output=True, text=True, check=True).stdout
    result = module("cards", CARDBENCH_LORVAN="standin")
    assert (result.returncode, result.stdout) == (0, cli)


@pytest.mark.parametrize("arguments, status, out, err", [
    (["command", "300<1FF", "0+0>0000"], 0, "300<01FF\n0+0>01FF\n", ""),
    (["command", "300<1G"], 1, "", "cardbench: '$1G' is not a valid integer value\n"),
    ([], 2, "", "usage: python3 -m cardbench"),
    (["frobnicate"], 2, "", "usage: python3 -m cardbench"),
    (["--help"], 0, "usage: python3 -m cardbench", ""),
])
def test_command_and_usage(arguments: list[str], status: int, out: str, err: str) -> None:
    result = module(*arguments, CARDBENCH_LORVAN="standin")
    assert result.returncode == status
    assert result.stdout.startswith(out) and (result.stdout == out or out.startswith("usage"))
    assert result.stderr.startswith(err)
