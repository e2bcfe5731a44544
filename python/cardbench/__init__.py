"""cardbench: the cards of the LORVAN driver library from Python.

    >>> import cardbench
    >>> bench = cardbench.open("standin")
    >>> bench.command("300<1FF")
    '300<01FF'

``open()`` binds a driver library to the process and returns a Bench: its
survey, the command language, the I/O ports by number (``bench.ports``) and
each card by index (``bench.card(0)``). Every exception is a
CardbenchError. Linux only.
"""

from __future__ import annotations

import os as _os

from . import _paths
from ._errors import (
    CardbenchError,
    CardIndexError,
    ClosedError,
    CommandSyntaxError,
    DriverStatusError,
    LibraryConflictError,
    LibraryLoadError,
    OutOfRangeError,
)
from ._native import Bench, Card, InterruptEvent, Ports
from ._interrupt_errors import ForkedChildError, InterruptTimeoutError, SubscriptionClosedError
from ._interrupts import Interrupts
from . import _status_errors
from ._status_errors import *  # noqa: F403: one class per driver status
from ._survey import SurveyEntry
from . import _native

__all__ = [
    "open",
    "bound_library",
    "library_choice",
    "Bench",
    "Card",
    "Ports",
    "SurveyEntry",
    "Interrupts",
    "InterruptEvent",
    "pending_driver_waits",
    "ForkedChildError",
    "InterruptTimeoutError",
    "SubscriptionClosedError",
    "CardbenchError",
    "CardIndexError",
    "ClosedError",
    "CommandSyntaxError",
    "DriverStatusError",
    "LibraryConflictError",
    "LibraryLoadError",
    "OutOfRangeError",
]
__all__ += _status_errors.__all__

__version__ = "0.1.0"

_PACKAGE_DIR = _os.path.dirname(_os.path.abspath(__file__))
_BUILDS = ("standin", "hardware")


def _build_library(build: str) -> str:
    """The file of the named libLORVAN build: the copy inside this package
    (a wheel bundles the stand-in), else the one the Debian package
    installs."""
    bundled = _os.path.join(_PACKAGE_DIR, f"lorvan-{build}", "libLORVAN.so.1")
    if _os.path.exists(bundled):
        return bundled
    return _os.path.join(_paths.SYSTEM_LIBRARY_DIR, f"lorvan-{build}", "libLORVAN.so.1")


def library_choice(library: str | _os.PathLike[str] | None = None) -> tuple[str, str | None]:
    """The file open(library) loads, and the Debian package it comes with
    (None for a file of one's own), without loading it.

    "standin" and "hardware" name the two builds; any other text is a path
    to a libLORVAN.so.1 (never searched for on the library path). None is
    $CARDBENCH_LORVAN when it is set, else the system's choice: the link
    /usr/lib/MULTIARCH/libLORVAN.so.1 that update-alternatives manages, else
    the stand-in bundled with this package."""
    if library is None:
        chosen = _os.environ.get("CARDBENCH_LORVAN")
        if chosen:
            return library_choice(chosen)
        link = _os.path.join(_paths.SYSTEM_LIBRARY_DIR, "libLORVAN.so.1")
        bundled = _os.path.join(_PACKAGE_DIR, "lorvan-standin", "libLORVAN.so.1")
        if not _os.path.lexists(link) and _os.path.exists(bundled):
            return bundled, "liblorvan1-standin"
        return link, "liblorvan1-standin or liblorvan1-hardware"
    if not isinstance(library, (str, _os.PathLike)):
        raise TypeError(f"library must be a str, a path or None, not {type(library).__name__}")
    text = _os.fspath(library)
    if not isinstance(text, str):
        raise TypeError(f"library must be a str path, not {type(text).__name__}")
    if text in _BUILDS:
        return _build_library(text), f"liblorvan1-{text}"
    return _os.path.abspath(text), None


def open(library: str | _os.PathLike[str] | None = None) -> Bench:
    """Binds the driver library to this process and returns a Bench on it.

    library: "standin", "hardware", a path to a libLORVAN.so.1, or None for
    the system's choice (see library_choice). A process binds one library
    file for its whole life: asking for another raises LibraryConflictError
    naming both; asking for the same one again gives another Bench on it. A
    library that cannot be loaded raises LibraryLoadError (an OSError) with
    the loader's message and the package to install. Real cards need the
    program started through lorvan-run (``lorvan-run python3 script.py``)."""
    path, package = library_choice(library)
    return _native.open_library(path, package)


def bound_library() -> str | None:
    """The path of the driver library bound to this process, or None."""
    return _native.bound_library()


def pending_driver_waits() -> int:
    """Driver waits of this process's interrupt subscriptions still pending
    in the driver, the last wait of each closed one included (a driver wait
    cannot be cancelled: see Interrupts.close)."""
    return _native.InterruptSubscription.pending_driver_waits()
