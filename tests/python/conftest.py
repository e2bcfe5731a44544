import os

from hypothesis import settings

# No example database in the source tree: every run starts fresh, and a
# failure prints the example that made it.
settings.register_profile("cardbench", database=None, deadline=None, print_blob=True)
settings.load_profile("cardbench")

CLI = os.environ.get("CARDBENCH_TEST_CLI", "cardbench-cli")
