"""The Python examples of the documentation, run: each ```pycon block of
docs/python.md and README.md is a doctest session, the blocks of one file
sharing one namespace, on the stand-in. "..." in an expected line matches
any text."""

from __future__ import annotations

import doctest
import re
from pathlib import Path

import pytest

SOURCE = Path(__file__).parents[3]
FILES = [SOURCE / "docs" / "python.md", SOURCE / "README.md"]
BLOCK = re.compile(r"^```pycon\n(.*?)^```$", re.S | re.M)


def blocks(path: Path) -> list[tuple[int, str]]:
    text = path.read_text()
    return [(text.count("\n", 0, m.start()) + 2, m.group(1)) for m in BLOCK.finditer(text)]


@pytest.mark.parametrize("path", [p for p in FILES if blocks(p)], ids=lambda p: p.name)
def test_pycon_blocks(path: Path) -> None:
    namespace: dict[str, object] = {}
    parser = doctest.DocTestParser()
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    failures = 0
    for line, block in blocks(path):
        test = parser.get_doctest(block, namespace, f"{path.name}:{line}", str(path), line - 1)
        result = runner.run(test, clear_globs=False)
        failures += result.failed
        namespace = test.globs
    assert failures == 0, f"{failures} example(s) of {path.name} failed (above)"
