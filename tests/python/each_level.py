"""Runs pytest with the given arguments once per kernel level, each time with
VANTREL_KERNEL_LEVEL naming the level, so that a fault in one level's build
cannot hide behind another. A level this processor cannot run is skipped
with a note; any other failure to import fails the run.

Needs a development build (VANTREL_LEVEL_OVERRIDE=ON), as `make test` makes.
"""

import os
import subprocess
import sys

LEVELS = ("baseline", "v3", "v4")
VARIABLE = "VANTREL_KERNEL_LEVEL"
UNSUPPORTED = "which this processor cannot run"


def environment(level):
    return {**os.environ, VARIABLE: level}


def runs_here(level):
    probe = subprocess.run([sys.executable, "-c", "import vantrel.filters.rank.basicrank"],
                           env=environment(level), capture_output=True, text=True)
    if probe.returncode == 0:
        return True
    if UNSUPPORTED in probe.stderr:
        return False
    sys.exit(f"importing the module with {VARIABLE}={level} failed:\n{probe.stderr}")


def main(arguments):
    # A build without the override ignores the variable: every "level" would
    # then be the same one.
    if subprocess.run([sys.executable, "-c", "import vantrel.filters.rank.basicrank"],
                      env=environment("no-such-level"), capture_output=True).returncode == 0:
        sys.exit(f"this build ignores {VARIABLE}: build it with VANTREL_LEVEL_OVERRIDE=ON")
    failed = []
    for level in LEVELS:
        if not runs_here(level):
            print(f"kernel level {level}: this processor cannot run it, skipped", flush=True)
            continue
        print(f"kernel level {level}:", flush=True)
        run = subprocess.run([sys.executable, "-m", "pytest", *arguments], env=environment(level))
        if run.returncode != 0:
            failed.append(level)
    if failed:
        sys.exit(f"failed at kernel level(s): {', '.join(failed)}")


if __name__ == "__main__":
    main(sys.argv[1:])
