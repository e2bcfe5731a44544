"""Writes and reads a stand-in card's registers, typed and through the
command language, and handles what the module raises."""

import sys

import cardbench


def main(library: str = "standin") -> int:
    try:
        bench = cardbench.open(library)
    except cardbench.LibraryLoadError as error:
        print(f"no driver library: {error}", file=sys.stderr)
        return 1
    card = bench.card(0)
    card.write8(0x05, 0xA5)
    value: int = card.read8(0x05)
    print(f"register 5 of card {card.index}: {value:02X}")
    print(bench.command("0+6<1234"), bench.command("0+6>0000"))
    print(f"word at {card.base + 6:X}: {bench.ports.read16(card.base + 6):04X}")
    try:
        card.write8(0x05, 0x1FF)
    except cardbench.OutOfRangeError as error:
        print(f"refused: {error}")
    try:
        bench.command("0+6<12G4")
    except cardbench.CommandSyntaxError as error:
        print(f"refused: {error}")
    try:
        print(bench.card(7).id)
    except IndexError as error:
        print(f"refused: {error}")
    except cardbench.DriverStatusError as error:
        print(f"status {error.status} in {error.function}: {error.hint}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
