"""The types: stubtest holds the native module's stubs to the module, mypy
--strict accepts the package, the examples and the tests, and refuses
each line of a misuse file."""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

import pytest

HERE = Path(__file__).parent
SOURCE = HERE.parents[2]
EXAMPLES = sorted((SOURCE / "python" / "examples").glob("*.py"))


def mypy(*arguments: str, tmp: Path) -> subprocess.CompletedProcess[str]:
    # The cache goes into the test's folder, never into the source tree.
    return subprocess.run([sys.executable, "-m", "mypy", "--strict", "--cache-dir", str(tmp / "cache"),
                           *arguments], capture_output=True, text=True, timeout=300)


def test_stubs_match_the_native_module(tmp_path: Path) -> None:
    # The native part only: stubtest does not follow the package's
    # "__all__ += _status_errors.__all__", which mypy itself reads.
    result = subprocess.run([sys.executable, "-m", "mypy.stubtest", "cardbench._native"],
                            capture_output=True, text=True, timeout=300, cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr


def test_the_package_passes_strict(tmp_path: Path) -> None:
    import cardbench

    result = mypy("-p", "cardbench", tmp=tmp_path)
    assert result.returncode == 0, result.stdout
    assert Path(cardbench.__file__).with_name("py.typed").exists()


def test_the_examples_pass_strict(tmp_path: Path) -> None:
    assert EXAMPLES
    result = mypy(*map(str, EXAMPLES), tmp=tmp_path)
    assert result.returncode == 0, result.stdout


def test_the_tests_pass_strict(tmp_path: Path) -> None:
    result = mypy(str(HERE.parent / "fake" / "test_fake.py"), str(HERE.parent / "standin"),
                  str(HERE.parent / "interrupts"), tmp=tmp_path)
    assert result.returncode == 0, result.stdout


def test_misuse_is_refused_line_by_line(tmp_path: Path) -> None:
    misuse = HERE / "misuse.py"
    result = mypy(str(misuse), tmp=tmp_path)
    assert result.returncode == 1
    expected = [n for n, line in enumerate(misuse.read_text().splitlines(), 1) if "# error:" in line]
    reported = sorted({int(line.split(":")[1]) for line in result.stdout.splitlines() if ": error:" in line})
    assert reported == expected, result.stdout
    assert 'Argument 1 to "read8" of "Card" has incompatible type "str"; expected "int"' in result.stdout


@pytest.mark.parametrize("example", EXAMPLES, ids=lambda p: p.name)
def test_the_examples_run(example: Path) -> None:
    result = subprocess.run([sys.executable, str(example)], capture_output=True, text=True, timeout=60,
                            env={**os.environ, "CARDBENCH_LORVAN": "standin"})
    assert result.returncode == 0, result.stderr
    assert result.stdout
