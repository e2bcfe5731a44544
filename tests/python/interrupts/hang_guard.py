"""Imported by each interrupt test module for its autouse fixture."""

import faulthandler
from collections.abc import Iterator

import pytest


@pytest.fixture(autouse=True)
def no_test_hangs() -> Iterator[None]:
    """A test still running after a minute prints every thread's stack and
    ends the run, rather than leaving CTest to time it out saying nothing."""
    faulthandler.dump_traceback_later(60, exit=True)
    yield
    faulthandler.cancel_dump_traceback_later()
