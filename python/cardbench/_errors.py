"""The exceptions of cardbench: every one is a CardbenchError, and where a
standard exception fits (ValueError, IndexError, OSError, PermissionError)
it is that too, so that callers catch what they already know."""

from __future__ import annotations


class CardbenchError(Exception):
    """The base of every exception cardbench raises."""


class CommandSyntaxError(CardbenchError, ValueError):
    """A port command the command language does not accept, with the
    language's own message (``'$1G' is not a valid integer value``). Nothing
    was sent to the library."""

    def __init__(self, message: str) -> None:
        super().__init__(message)
        self.message = message


class OutOfRangeError(CardbenchError, ValueError):
    """A port number or a value outside what its argument takes (a byte
    0..0xFF, a word 0..0xFFFF, a long or a port 0..0xFFFFFFFF). Nothing was
    sent to the library."""

    def __init__(self, what: str, value: int, maximum: int) -> None:
        shown = f"0x{value:X}" if value >= 0 else str(value)
        super().__init__(f"{what} {shown} is outside 0..0x{maximum:X}")
        self.what = what
        self.value = value
        self.maximum = maximum


class CardIndexError(CardbenchError, IndexError):
    """A card index outside the survey (bench.card(index))."""

    def __init__(self, index: int, count: int) -> None:
        cards = f"cards 0..{count - 1}" if count > 0 else "no cards"
        super().__init__(f"card {index} is not in the survey: the library reports {cards}")
        self.index = index
        self.count = count


class ClosedError(CardbenchError, ValueError):
    """A call on a Bench after close(), or on its ports or cards."""

    def __init__(self) -> None:
        super().__init__("the Bench is closed")


class LibraryLoadError(CardbenchError, OSError):
    """The driver library could not be loaded, or the file is not a LORVAN
    driver library. ``loader_message`` is the dynamic loader's message,
    ``package`` the Debian package that installs the library (None for a
    file of one's own)."""

    def __init__(self, path: str, loader_message: str, package: str | None) -> None:
        text = f"cannot load the LORVAN driver library {path}: {loader_message}"
        if package:
            text += f" (it comes with the Debian package {package})"
        super().__init__(text)
        self.path = path
        self.loader_message = loader_message
        self.package = package


class LibraryConflictError(CardbenchError):
    """The process has bound one driver library and was asked for another:
    one process binds one libLORVAN for its whole life."""

    def __init__(self, bound: str, asked: str) -> None:
        super().__init__(f"this process uses the driver library {bound} and cannot also "
                         f"load {asked}: start another process for it")
        self.bound = bound
        self.asked = asked


class DriverStatusError(CardbenchError):
    """A driver function returned a status other than 0. ``status`` is the
    number, ``function`` the library function, ``card`` the card index (or
    None), ``text`` what the status means and ``hint`` what to do about it.
    Each status of the status table has its own subclass (NoSuchCardError,
    CardBusyError, ...: ``number`` is its status); a status no table names (a
    card maker's own) is a plain DriverStatusError."""

    number: int | None = None
    text: str = "a status the cardbench documentation does not name"
    hint: str = "see the driver library's own documentation for this status"

    def __init__(self, status: int, function: str, card: int | None = None) -> None:
        where = f" on card {card}" if card is not None else ""
        super().__init__(f"{function}{where} returned status {status}: {self.text}. "
                         f"What to do: {self.hint}")
        self.status = status
        self.function = function
        self.card = card


def driver_status_error(status: int, function: str, card: int | None) -> DriverStatusError:
    """The exception for a status, of the status's own class when it has one."""
    from ._status_errors import BY_STATUS

    return BY_STATUS.get(status, DriverStatusError)(status, function, card)


# They are cardbench's names, shown as such in tracebacks.
for _class in (CardbenchError, CommandSyntaxError, OutOfRangeError, CardIndexError, ClosedError,
               LibraryLoadError, LibraryConflictError, DriverStatusError):
    _class.__module__ = "cardbench"
