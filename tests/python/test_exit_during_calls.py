"""A program that exits while daemon threads are inside filter calls exits
normally. During finalisation the interpreter ends a thread that takes its
lock back (the engine releases it) with a forced unwind; that unwind must pass
through every frame of the call, and nothing on its way may touch an
interpreter object.

Each case also runs in the interpreter's development mode (-X dev), whose
memory allocators stop the process when an object is freed without the lock:
a reference dropped on the unwind's way out shows there, where a normal run
may exit cleanly by chance."""

import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

from vantrel.filters.rank import basicrank

# The main thread filters one image itself and prints the result's sum, so
# that its output can be checked, then exits while the daemon threads loop.
PROGRAM = textwrap.dedent("""
    import sys, threading, time
    import numpy as np
    from vantrel.filters.rank import basicrank
    name, threads, shape = sys.argv[1], int(sys.argv[2]), tuple(map(int, sys.argv[3:]))
    function = getattr(basicrank, name)
    image = (np.arange(np.prod(shape)) % 251).astype(np.uint8).reshape(shape)
    footprint = np.ones((5,) * len(shape), np.uint8)
    shifts = (0,) * len(shape)

    def loop():
        out = np.zeros(shape + (1,), np.float32)
        while True:
            function(image, footprint, None, out, *shifts, 256)

    for _ in range(threads):
        threading.Thread(target=loop, daemon=True).start()
    time.sleep(0.2)
    out = np.zeros(shape + (1,), np.float64)
    function(image, footprint, None, out, *shifts, 256)
    print(name, repr(float(out.sum())), flush=True)
""")
RUNS = 3

# (filter, daemon threads, shape, interpreter options): small images run on
# the calling thread alone; the large ones make the engine start worker
# threads in every call.
CASES = [(name, threads, shape, options)
         for name, shapes in (("_entropy", [(64, 64), (400, 400)]),
                              ("_median_3D", [(16, 16, 16), (64, 64, 64)]))
         for shape in shapes for threads in (1, 4) for options in ([], ["-X", "dev"])]


def expected_line(name, shape):
    image = (np.arange(np.prod(shape)) % 251).astype(np.uint8).reshape(shape)
    out = np.zeros(shape + (1,), np.float64)
    getattr(basicrank, name)(image, np.ones((5,) * len(shape), np.uint8), None, out,
                             *(0,) * len(shape), 256)
    return f"{name} {float(out.sum())!r}\n"


@pytest.mark.parametrize(
    "name,threads,shape,options", CASES,
    ids=[f"{n}-{t}threads-{'x'.join(map(str, s))}{'-dev' if o else ''}" for n, t, s, o in CASES])
def test_exit_while_daemon_threads_filter(name, threads, shape, options):
    arguments = [sys.executable, *options, "-c", PROGRAM, name, str(threads), *map(str, shape)]
    runs = [subprocess.Popen(arguments, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True, env=os.environ) for _ in range(RUNS)]
    expected = expected_line(name, shape)
    for run in runs:
        stdout, stderr = run.communicate(timeout=120)
        assert (run.returncode, stdout) == (0, expected), stderr
