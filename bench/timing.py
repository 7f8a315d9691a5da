"""What every part of the benchmark shares: running on a chosen number of
CPUs, timing a run, a ready-to-time call of one of our filters, the interior
that the comparisons check, and the engine's C++ benchmark program."""

import math
import os
import time
from contextlib import contextmanager
from typing import NamedTuple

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


SPEED_UP = "speed-up = peer time / our time, of the median times (>1: ours faster)"


def rates_note(repeats, budget=math.inf):
    """How a table's rates were measured (see seconds)."""
    note = f"megapixels per second: median (best) of {repeats} timed runs after a warm-up"
    if budget < math.inf:
        note += f" (fewer once they take {budget:g} s; the warm-up alone when it does)"
    return note


def _figure(value):
    return f"{value:.0f}" if value >= 1000 else f"{value:.1f}" if value >= 1 else f"{value:.2f}"


class Timing(NamedTuple):
    """Seconds per run: the median and the fastest of the timed runs."""
    median: float
    best: float

    def rate(self, megapixels):
        """Megapixels per second as "median (best)"."""
        return f"{_figure(megapixels / self.median)} ({_figure(megapixels / self.best)})"


def speed_up(peer, ours):
    return peer.median / ours.median


def seconds(run, repeats, budget=math.inf):
    """The Timing of `repeats` timed runs after a timed warm-up. A warm-up
    that takes longer than `budget` seconds is the only run timed, and the
    repeats stop once they have spent `budget` seconds."""
    start = time.perf_counter()
    run()
    warm_up = time.perf_counter() - start
    if warm_up > budget:
        return Timing(warm_up, warm_up)
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
        if sum(times) > budget:
            break
    return Timing(float(np.median(times)), min(times))


def seconds_in_turns(runs, repeats):
    """The Timing of each of `runs`: one warm-up each, then `repeats` rounds
    that time every run once, so that all of them see the same state of the
    machine and their ratios compare like with like."""
    for run in runs:
        run()
    times = [[] for _ in runs]
    for _ in range(repeats):
        for run, run_times in zip(runs, times):
            start = time.perf_counter()
            run()
            run_times.append(time.perf_counter() - start)
    return [Timing(float(np.median(run_times)), min(run_times)) for run_times in times]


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


def interior(array, radius):
    """The part of `array` whose footprint lies inside the image: borders
    differ by design (we count only pixels inside the image)."""
    return array[tuple(slice(radius, extent - radius) for extent in array.shape)]


ENGINE_THROUGHPUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                 "build", "tests", "bench", "engine_throughput")


def engine_program():
    """Path of bench/engine_throughput.cpp's program; exits when it is not built."""
    if not os.access(ENGINE_THROUGHPUT, os.X_OK):
        raise SystemExit(f"{os.path.normpath(ENGINE_THROUGHPUT)} is missing: build it with "
                         "`make bench-engine` (make bench and make bench-quick do)")
    return ENGINE_THROUGHPUT
