#!/usr/bin/env python3
"""Times our minimum and maximum filters beside the peers that users pick
instead (scipy.ndimage and OpenCV), on the same data and footprints; then our
mean and our median beside theirs (mean_comparison.py, median_comparison.py),
one table of every registered filter function (all_filters_table.py), the
engine program's kernel costs and per-level scans (kernel_costs.py), and the
median's time by n_bins and CPUs (bins_and_threads.py).

Every table starts with its provenance (commit, CPU, kernel level, threads,
library versions), gives megapixels per second as the median (best) of its
timed runs, and the speed-up = peer time / our time of the median times, on
one thread and on all threads; each comparison checks that the interior of
our result agrees with the peer's (borders differ by design: we count only
pixels inside the image).

One thread is obtained by restricting the process to one CPU: the engine
runs as many threads as the CPUs the process may use.

Runs under the project's .venv (made by `make install`) whatever Python
starts it. The engine program comes from `make bench-engine`.
"""

import os
import sys

VENV = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                    ".venv"))
VENV_PYTHON = os.path.join(VENV, "bin", "python")
if __name__ == "__main__" and os.path.realpath(sys.prefix) != os.path.realpath(VENV):
    if not os.access(VENV_PYTHON, os.X_OK):
        sys.exit(f"{VENV_PYTHON} is missing: run `make install` first")
    os.execv(VENV_PYTHON, [VENV_PYTHON, os.path.abspath(__file__), *sys.argv[1:]])

# NumPy's BLAS threads spin while idle; none of the filters here use BLAS, and
# on a one-CPU run the spinning threads would steal that CPU.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import argparse  # noqa: E402

import numpy as np  # noqa: E402
import scipy.ndimage as ndi  # noqa: E402

import cv2  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import all_filters_table  # noqa: E402
import bins_and_threads  # noqa: E402
import kernel_costs  # noqa: E402
import mean_comparison  # noqa: E402
import median_comparison  # noqa: E402
import peer_table  # noqa: E402
from timing import engine_program, interior, ours  # noqa: E402


def scipy_peer(name, data, footprint):
    function = ndi.minimum_filter if name == "minimum" else ndi.maximum_filter
    return lambda: function(data, footprint=footprint)


def opencv_peer(name, data, footprint):
    function = cv2.erode if name == "minimum" else cv2.dilate
    return lambda: function(data, footprint, borderType=cv2.BORDER_REPLICATE)


def runs(name, data, footprint, n_bins):
    """The calls to time: ours, scipy's and OpenCV's (2-D only)."""
    return lambda: (ours(f"_{name}", data, footprint, n_bins), scipy_peer(name, data, footprint),
                    opencv_peer(name, data, footprint) if data.ndim == 2 else None)


def compare_minimum_maximum(quick, repeats):
    rows = ((name, label, data, radius, runs(name, data, footprint, n_bins))
            for label, data, footprint, radius, n_bins in peer_table.cases(quick)
            for name in ("minimum", "maximum"))

    peer_table.print_table(
        "_minimum and _maximum beside scipy.ndimage's minimum_filter and maximum_filter and "
        "cv2.erode and cv2.dilate (same disk or ball)", "interiors equal", rows,
        lambda ours_result, peer_result, radius: np.array_equal(
            interior(ours_result, radius), interior(peer_result, radius)), repeats)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--quick", action="store_true", help="small data, for a smoke run")
    args = parser.parse_args()
    engine_program()  # a missing program stops the run now, not after the Python tables
    compare_minimum_maximum(args.quick, args.repeats)
    mean_comparison.run(args.quick, args.repeats)
    median_comparison.run(args.repeats, args.quick)
    all_filters_table.print_table(quick=args.quick)
    kernel_costs.run(args.quick)
    bins_and_threads.print_table(args.quick, 3 if args.quick else 7)


if __name__ == "__main__":
    main()
