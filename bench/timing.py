"""What every part of the benchmark shares: running on a chosen number of
CPUs, timing a run, and a ready-to-time call of one of our filters."""

import math
import os
import time
from contextlib import contextmanager

import numpy as np

import cv2

from vantrel.filters.rank import basicrank


@contextmanager
def cpus(count):
    """Runs the body on `count` CPUs (None: all the process may use); yields
    how many that is."""
    allowed = os.sched_getaffinity(0)
    chosen = allowed if count is None else set(sorted(allowed)[:count])
    os.sched_setaffinity(0, chosen)
    cv2.setNumThreads(len(chosen) if count is not None else -1)
    try:
        yield len(chosen)
    finally:
        os.sched_setaffinity(0, allowed)
        cv2.setNumThreads(-1)


def seconds(run, repeats, budget=math.inf):
    """Median of `repeats` timed runs after a timed warm-up. A warm-up that
    takes longer than `budget` seconds is the answer, and the repeats stop
    once they have spent `budget` seconds."""
    start = time.perf_counter()
    run()
    warm_up = time.perf_counter() - start
    if warm_up > budget:
        return warm_up
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
        if sum(times) > budget:
            break
    return float(np.median(times))


def ours(name, data, footprint, n_bins, out_type=None, depth=1):
    """A call of the filter function `name` (e.g. "_median"; "_3D" is added
    for a volume) writing `depth` values of `out_type` (default: the image's)
    per pixel; it returns the first value of each pixel."""
    if data.ndim == 3 and not name.endswith("_3D"):
        name += "_3D"
    function = getattr(basicrank, name)
    out = np.empty(data.shape + (depth,), out_type or data.dtype)
    shifts = (0,) * data.ndim

    def run():
        function(data, footprint, None, out, *shifts, n_bins)
        return out[..., 0]
    return run
