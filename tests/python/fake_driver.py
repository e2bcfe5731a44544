"""The scripted fake driver (tests/fake/), loaded as a library file: the
module binds it through cardbench.open(PATH), the tests script it and read
its recorded calls through ctypes. The same file is loaded once, so both
see one fake."""

from __future__ import annotations

import ctypes
import os
from dataclasses import dataclass

PATH = os.environ.get("CARDBENCH_TEST_FAKE", "")

PORT_FUNCTIONS = ("OutPortB", "OutPort", "OutPortL", "InPortB", "InPort", "InPortL",
                  "RelOutPortB", "RelOutPort", "RelOutPortL", "RelInPortB", "RelInPort", "RelInPortL")


@dataclass
class FakeCard:
    id: int = 0
    base: int = 0
    id_status: int = 0
    base_status: int = 0


class Fake:
    def __init__(self, path: str = PATH) -> None:
        self.lib = ctypes.CDLL(path)
        self.lib.lorvan_fake_calls.restype = ctypes.c_size_t
        self.lib.lorvan_fake_calls.argtypes = [ctypes.c_char_p, ctypes.c_size_t]
        self.lib.lorvan_fake_set_cards.argtypes = [ctypes.POINTER(ctypes.c_uint32), ctypes.c_size_t]
        self.lib.lorvan_fake_set_read_value.argtypes = [ctypes.c_uint32]

    def reset(self, cards: list[FakeCard]) -> None:
        self.lib.lorvan_fake_reset()
        numbers = [n for c in cards for n in (c.id_status, c.id, c.base_status, c.base)]
        array = (ctypes.c_uint32 * max(len(numbers), 1))(*numbers)
        self.lib.lorvan_fake_set_cards(array, len(cards))

    def set_read_value(self, value: int) -> None:
        self.lib.lorvan_fake_set_read_value(value)

    def calls(self) -> list[str]:
        size = self.lib.lorvan_fake_calls(None, 0)
        text = ctypes.create_string_buffer(size + 1)
        self.lib.lorvan_fake_calls(text, size + 1)
        return text.value.decode().splitlines()

    def port_calls(self) -> list[str]:
        """The recorded calls that reach a port."""
        return [c for c in self.calls() if c.split("(")[0] in PORT_FUNCTIONS]

    def clear_calls(self) -> None:
        self.lib.lorvan_fake_clear_calls()
