"""Prints the files of Debian's Python 3 that the guest needs: the standard
library modules and extensions (but ssl) that the cardbench package (its -m entry
point too) and python_checks.py load, each with its compiled form, and the
codecs a locale-less start can take.
Run on the host by scripts/vm-test.sh with the built package on PYTHONPATH.
"""

import importlib
import importlib.util
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# asyncio takes ssl only where it exists; the guest has no use for it, nor
# for the 5 MB of OpenSSL it would bring.
sys.modules["ssl"] = None
for name in ("cardbench", "cardbench.__main__", "python_checks", "runpy"):
    importlib.import_module(name)

stdlib = os.path.dirname(os.__file__)
files = set()
for module in list(sys.modules.values()):
    path = getattr(module, "__file__", None)
    if path and os.path.abspath(path).startswith(stdlib + os.sep):
        files.add(os.path.abspath(path))
# The guest has no locales: Python starts in UTF-8 mode there, and
# subprocess or a C locale may ask for ASCII or Latin-1.
for name in ("__init__", "aliases", "utf_8", "ascii", "latin_1"):
    files.add(os.path.join(stdlib, "encodings", name + ".py"))
for path in sorted(files):
    print(path)
    if path.endswith(".py"):
        compiled = importlib.util.cache_from_source(path)
        if os.path.exists(compiled):
            print(compiled)
