"""Every public name has pydoc text, and the objects may be shared between
threads."""

from __future__ import annotations

import inspect
import threading

import cardbench


def test_every_public_name_and_member_has_pydoc_text() -> None:
    missing = []
    for name in cardbench.__all__:
        value = getattr(cardbench, name)
        if not (inspect.getdoc(value) or "").strip():
            missing.append(name)
        if inspect.isclass(value) and value.__module__ == "cardbench" and not issubclass(value, BaseException):
            for member, attribute in vars(value).items():
                if not member.startswith("_") and not (inspect.getdoc(attribute) or "").strip():
                    missing.append(f"{name}.{member}")
    assert missing == []
    assert "Reads the byte at port" in (cardbench.Card.read8.__doc__ or "")
    assert str(inspect.signature(cardbench.Card.write8)) == "(self, port, value, /)"


def test_eight_threads_share_one_bench_and_its_cards() -> None:
    bench = cardbench.open("standin")
    errors: list[BaseException] = []

    def work(n: int) -> None:
        card = bench.card(n % 2)
        try:
            for i in range(10_000):
                card.write8(n, i & 0xFF)
                assert card.read8(n) == i & 0xFF
                if i % 1000 == 0:
                    assert bench.command(f"{n % 2}+{n:X}>00") == f"{n % 2}+{n:X}>{i & 0xFF:02X}"
        except BaseException as error:  # reported below, from the main thread
            errors.append(error)

    threads = [threading.Thread(target=work, args=(n,)) for n in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []
