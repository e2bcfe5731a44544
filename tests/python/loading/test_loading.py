"""Which library open() binds, and what it raises when it cannot: each case
in a fresh interpreter, since a process binds one library for its life."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import cardbench

FAKE = os.environ["CARDBENCH_TEST_FAKE"]
PACKAGE = Path(cardbench.__file__).parent
STANDIN = os.path.realpath(PACKAGE / "lorvan-standin" / "libLORVAN.so.1")
HARDWARE = os.path.realpath(PACKAGE / "lorvan-hardware" / "libLORVAN.so.1")
SYSTEM_LINK = Path(cardbench._paths.SYSTEM_LIBRARY_DIR) / "libLORVAN.so.1"


def run(code: str, env: dict[str, str] | None = None, path: str | None = None) -> str:
    """Runs code in a new interpreter with cardbench importable; its output."""
    environment = {k: v for k, v in os.environ.items() if k != "CARDBENCH_LORVAN"}
    environment["PYTHONPATH"] = path or str(PACKAGE.parent)
    environment.update(env or {})
    result = subprocess.run([sys.executable, "-c", "import cardbench\n" + code],
                            capture_output=True, text=True, env=environment, timeout=60)
    assert result.returncode == 0, result.stderr
    return result.stdout.strip()


@pytest.mark.parametrize("asked, bound", [
    ("'standin'", STANDIN),
    ("'hardware'", HARDWARE),
    (repr(FAKE), os.path.realpath(FAKE)),
    # A relative path is taken from the working directory.
    (repr(os.path.relpath(FAKE)), os.path.realpath(FAKE)),
])
def test_library_is_the_file_bound(asked: str, bound: str) -> None:
    assert run(f"print(cardbench.open({asked}).library)") == bound


def test_none_takes_the_variable_then_the_system_link() -> None:
    assert run("print(cardbench.open().library)", {"CARDBENCH_LORVAN": FAKE}) == os.path.realpath(FAKE)
    assert run("print(cardbench.open().library)", {"CARDBENCH_LORVAN": "standin"}) == STANDIN
    expected = os.path.realpath(SYSTEM_LINK) if os.path.lexists(SYSTEM_LINK) else STANDIN
    assert run("print(cardbench.open().library)") == expected


def test_the_same_file_twice_is_one_binding() -> None:
    assert run(f"a = cardbench.open('standin'); b = cardbench.open({str(PACKAGE / 'lorvan-standin' / 'libLORVAN.so.1')!r})\n"
               "print(a.library == b.library, a is not b, cardbench.bound_library() == a.library)") == "True True True"


def test_a_second_library_names_both() -> None:
    out = run("cardbench.open('standin')\n"
              "try:\n    cardbench.open('hardware')\n"
              "except cardbench.LibraryConflictError as e:\n    print(e.bound); print(e.asked); print(e)\n"
              "print(cardbench.open('standin').command('300<1FF'))")
    bound, asked, message, answer = out.splitlines()
    assert (bound, os.path.realpath(asked)) == (STANDIN, HARDWARE)
    assert STANDIN in message and asked in message
    assert answer == "300<01FF"


REPORT = ("try:\n    cardbench.open({asked})\n"
          "except cardbench.LibraryLoadError as e:\n"
          "    print(isinstance(e, OSError)); print(e.package); print(e.loader_message); print(e)\n"
          "print(cardbench.bound_library())\n"
          "print(cardbench.open('standin').command('300<1FF'))")


@pytest.mark.parametrize("make, loader_text", [
    (lambda tmp: str(tmp / "missing" / "libLORVAN.so.1"), "No such file or directory"),
    (lambda tmp: (tmp / "text.so").write_text("not a library\n" * 20) and str(tmp / "text.so"), "invalid ELF header"),
    # A real library without the LORVAN functions.
    (lambda tmp: str(Path(sys.executable).resolve()), "cannot dynamically load"),
    (lambda tmp: str(next(PACKAGE.glob("_native*.so"))), "undefined symbol: GetNumCards"),
])
def test_a_library_that_cannot_be_bound(tmp_path: Path, make, loader_text: str) -> None:
    asked = make(tmp_path)
    ok, package, loader_message, message, bound, answer = run(REPORT.format(asked=repr(asked))).splitlines()
    assert ok == "True" and package == "None"
    assert loader_text in loader_message and asked in message
    # Nothing was bound: the process can still bind a library.
    assert bound == "None" and answer == "300<01FF"


def test_a_missing_build_names_its_package(tmp_path: Path) -> None:
    # The package without its libraries beside it, on a system without them.
    copy = tmp_path / "cardbench"
    shutil.copytree(PACKAGE, copy, ignore=shutil.ignore_patterns("lorvan-*"))
    if (Path(cardbench._paths.SYSTEM_LIBRARY_DIR) / "lorvan-hardware").exists():
        pytest.skip("the hardware package is installed here")
    out = run(REPORT.replace("print(cardbench.open('standin').command('300<1FF'))", "")
              .format(asked="'hardware'"), path=str(tmp_path)).splitlines()
    assert out[0] == "True" and out[1] == "liblorvan1-hardware"
    assert "No such file or directory" in out[2] and "liblorvan1-hardware" in out[3]


def test_use_after_close_raises_and_reaches_nothing() -> None:
    out = run(f"""
import ctypes
fake = ctypes.CDLL({FAKE!r})
fake.lorvan_fake_set_cards((ctypes.c_uint32 * 4)(0, 5, 0, 0x300), 1)
with cardbench.open({FAKE!r}) as bench:
    card, ports = bench.card(0), bench.ports
fake.lorvan_fake_clear_calls()
calls = [lambda: bench.command('300<00'), bench.survey, bench.survey_lines, lambda: bench.card(0),
         lambda: bench.ports, lambda: card.write8(0, 1), lambda: card.read8(0), lambda: card.id,
         lambda: card.base, lambda: ports.write32(0, 1), lambda: ports.read16(0), bench.__enter__]
for call in calls:
    try:
        call()
        print('no error')
    except cardbench.ClosedError as e:
        print(type(e).__name__, isinstance(e, ValueError))
print(bench.closed, fake.lorvan_fake_calls(None, 0))
""")
    assert out.splitlines() == ["ClosedError True"] * 12 + ["True 0"]


def test_open_refuses_what_is_not_a_library_name() -> None:
    for wrong in (3, b"standin", ["standin"]):
        with pytest.raises(TypeError):
            cardbench.library_choice(wrong)  # type: ignore[arg-type]
