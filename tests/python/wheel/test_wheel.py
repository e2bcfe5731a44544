"""The wheel, made offline as python_wheel makes it, installed into a fresh
venv with --no-index, binds the stand-in it bundles."""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

import cardbench

SOURCE = Path(__file__).parents[3]
STANDIN = os.environ["CARDBENCH_TEST_STANDIN"]


def test_the_wheel_installs_offline_and_binds_its_stand_in(tmp_path: Path) -> None:
    package = Path(cardbench.__file__).parent
    subprocess.run([sys.executable, str(SOURCE / "python" / "make_wheel.py"), str(package), STANDIN,
                    cardbench.__version__, str(SOURCE / "LICENSE"), str(tmp_path / "dist")], check=True)
    (wheel,) = (tmp_path / "dist").glob("cardbench-*.whl")
    subprocess.run([sys.executable, "-m", "venv", str(tmp_path / "env")], check=True)
    python = tmp_path / "env" / "bin" / "python"
    subprocess.run([str(python), "-m", "pip", "install", "--no-index", "--quiet", str(wheel)], check=True,
                   env={**os.environ, "PIP_DISABLE_PIP_VERSION_CHECK": "1"})
    clean = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "CARDBENCH_LORVAN")}
    out = subprocess.run([str(python), "-c", "import cardbench\n"
                          "for asked in (None, 'standin'):\n"
                          "    bench = cardbench.open(asked)\n"
                          "    print(cardbench.__file__); print(bench.library); print(*bench.survey_lines(), sep='\\n')"],
                         capture_output=True, text=True, check=True, env=clean, cwd=tmp_path).stdout.splitlines()
    site = tmp_path / "env" / "lib" / f"python{sys.version_info.major}.{sys.version_info.minor}" / "site-packages"
    for first in (0, 5):
        assert out[first] == str(site / "cardbench" / "__init__.py")
        assert out[first + 1] == str(site / "cardbench" / "lorvan-standin" / "libLORVAN.so.1")
        assert out[first + 2:first + 5] == ["2 cards detected", "0: CA7D0001 @ 300", "1: CA7D0002 @ 320"]
