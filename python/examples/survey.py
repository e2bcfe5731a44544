"""Lists the cards of the driver library the system chose, as the CLI does,
then each card's id and base from the typed survey."""

import cardbench


def main() -> None:
    with cardbench.open() as bench:
        print(f"library: {bench.library}")
        for line in bench.survey_lines():
            print(line)
        for entry in bench.survey():
            if entry.failed_query is None:
                assert entry.id is not None and entry.base is not None
                print(f"card {entry.index}: id {entry.id:08X}, ports {entry.base:X}..{entry.base + 0x1F:X}")
            else:
                print(f"card {entry.index}: {entry.failed_query} returned status {entry.status}")


if __name__ == "__main__":
    main()
