"""What ``python3 -m cardbench info`` prints: the facts a bug report needs."""

from __future__ import annotations

import grp
import os
import sys

import cardbench

from . import _paths

# The group lorvan-run lets start programs with the cards' ports.
BENCH_GROUP = "lorvan"


def port_grant_lines(variable: str | None) -> list[str]:
    """The ranges lorvan-run names in LORVAN_PORT_GRANTS ("300:20,C000:100",
    hex first port and count), one "300-31F" each."""
    if variable is None:
        return ["none (not started through lorvan-run)"]
    if not variable:
        return ["none (lorvan-run granted no ports)"]
    lines = []
    for entry in variable.split(","):
        first_text, _, count_text = entry.partition(":")
        try:
            first, count = int(first_text, 16), int(count_text, 16)
        except ValueError:
            lines.append(f"{entry!r} (not a range)")
            continue
        lines.append(f"{first:X}-{first + count - 1:X}")
    return lines


def group_line() -> str:
    """The process's groups, and whether the bench group is among them."""
    groups = sorted(set(os.getgroups()) | {os.getegid()})
    names = []
    for gid in groups:
        try:
            names.append(f"{grp.getgrgid(gid).gr_name}({gid})")
        except KeyError:
            names.append(str(gid))
    try:
        bench_gid = grp.getgrnam(BENCH_GROUP).gr_gid
        member = "a member" if bench_gid in groups else "not a member (lorvan-run will refuse)"
        bench = f"{BENCH_GROUP}: {member}"
    except KeyError:
        bench = f"{BENCH_GROUP}: no such group (the hardware package makes it)"
    return f"groups: {' '.join(names)}; {bench}"


def alternative_line() -> str:
    """Where the system's link libLORVAN.so.1 points."""
    link = os.path.join(_paths.SYSTEM_LIBRARY_DIR, "libLORVAN.so.1")
    if not os.path.lexists(link):
        return f"alternative: none ({link} does not exist)"
    return (f"alternative: {os.path.realpath(link)} "
            f"(update-alternatives --display {_paths.ALTERNATIVE_NAME})")


def info_lines() -> list[str]:
    """Every line of the report, the survey last."""
    grants = os.environ.get("LORVAN_PORT_GRANTS")
    chosen = os.environ.get("CARDBENCH_LORVAN")
    path, package = cardbench.library_choice()
    lines = []
    bench: cardbench.Bench | None = None
    try:
        bench = cardbench.open()
        lines.append(f"library: {bench.library}")
    except cardbench.CardbenchError as error:
        lines.append(f"library: {error}")
    lines.append("chosen by: " + (f"$CARDBENCH_LORVAN={chosen}" if chosen else
                                  f"the system's choice ({path})"))
    lines.append(alternative_line())
    lines.append(f"python: {sys.version.split()[0]} ({sys.executable})")
    lines.extend("port grants: " + line for line in port_grant_lines(grants))
    lines.append(group_line())
    if bench is not None:
        lines.extend(bench.survey_lines())
    return lines
