"""The command line: python3 -m cardbench info | cards | command CMD..."""

from __future__ import annotations

import sys

import cardbench

USAGE = """usage: python3 -m cardbench info | cards | command CMD...

info     what this process binds and may do: the driver library (its path,
         how it was chosen, the alternative), Python, the ports lorvan-run
         granted, the groups, and the survey
cards    the survey, as cardbench-cli --cards prints it
command  runs each port command and prints its answer

The library is $CARDBENCH_LORVAN when set, else the system's choice."""


def main(argv: list[str]) -> int:
    """Runs the command line; returns the exit status."""
    from . import _diagnostics

    if not argv or argv[0] in ("-h", "--help"):
        print(USAGE, file=sys.stdout if argv else sys.stderr)
        return 0 if argv else 2
    what, rest = argv[0], argv[1:]
    try:
        if what == "info" and not rest:
            print("\n".join(_diagnostics.info_lines()))
            return 0
        if what == "cards" and not rest:
            print("\n".join(cardbench.open().survey_lines()))
            return 0
        if what == "command" and rest:
            bench = cardbench.open()
            for text in rest:
                print(bench.command(text))
            return 0
    except cardbench.CardbenchError as error:
        print(f"cardbench: {error}", file=sys.stderr)
        return 1
    print(USAGE, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
