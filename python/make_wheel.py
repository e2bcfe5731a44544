"""Makes the cardbench wheel offline from the package as the build left it,
with the stand-in library inside (cardbench/lorvan-standin/libLORVAN.so.1),
through Debian's python3-wheel (`python3 -m wheel pack`).

    make_wheel.py PACKAGE_DIR STANDIN_LIBRARY VERSION LICENSE OUT_DIR

The wheel is for the interpreter that runs this script: its tag names that
interpreter's version and ABI, as the extension inside was built for it."""

from __future__ import annotations

import shutil
import subprocess
import sys
import sysconfig
import tempfile
from pathlib import Path

SUMMARY = "The cards of the LORVAN driver library from Python: survey, port commands, typed port calls"


def tag() -> str:
    """cp311-cp311-linux_x86_64 for Debian's python3.11 on amd64."""
    version = f"cp{sys.version_info.major}{sys.version_info.minor}"
    return f"{version}-{version}-{sysconfig.get_platform().replace('-', '_').replace('.', '_')}"


def main(package: Path, standin: Path, version: str, licence: Path, out: Path) -> None:
    with tempfile.TemporaryDirectory() as work:
        root = Path(work) / f"cardbench-{version}"
        target = root / "cardbench"
        # The build tree's own links to its libraries stay out; the
        # stand-in goes in as a file.
        shutil.copytree(package, target, ignore=shutil.ignore_patterns("lorvan-*", "__pycache__"))
        (target / "lorvan-standin").mkdir()
        shutil.copyfile(standin.resolve(), target / "lorvan-standin" / "libLORVAN.so.1")
        info = root / f"cardbench-{version}.dist-info"
        info.mkdir()
        (info / "WHEEL").write_text(f"Wheel-Version: 1.0\nGenerator: cardbench make_wheel.py\n"
                                    f"Root-Is-Purelib: false\nTag: {tag()}\n")
        (info / "METADATA").write_text(
            f"Metadata-Version: 2.1\nName: cardbench\nVersion: {version}\nSummary: {SUMMARY}\n"
            f"License: MIT\nPlatform: Linux\n"
            f"Requires-Python: =={sys.version_info.major}.{sys.version_info.minor}.*\n")
        shutil.copyfile(licence, info / "LICENSE")
        out.mkdir(parents=True, exist_ok=True)
        subprocess.run([sys.executable, "-m", "wheel", "pack", "--dest-dir", str(out), str(root)],
                       check=True, stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    main(Path(sys.argv[1]), Path(sys.argv[2]), sys.argv[3], Path(sys.argv[4]), Path(sys.argv[5]))
