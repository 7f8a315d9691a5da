#!/usr/bin/env python3
"""Times our minimum and maximum filters beside the peers that users pick
instead (scipy.ndimage and OpenCV), on the same data and footprints; then our
mean and our median beside theirs (mean_comparison.py, median_comparison.py),
one table of every registered filter function (all_filters_table.py), and the
engine program's kernel costs and per-level scans (kernel_costs.py).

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
from provenance import one_and_all_threads, print_header  # noqa: E402
from sample_data import ball, disk, sample_image, sample_volume  # noqa: E402
import all_filters_table  # noqa: E402
import kernel_costs  # noqa: E402
import mean_comparison  # noqa: E402
import median_comparison  # noqa: E402
from timing import (SPEED_UP, cpus, engine_program, interior, ours, rates_note,  # noqa: E402
                    seconds, speed_up)


def scipy_peer(name, data, footprint):
    function = ndi.minimum_filter if name == "minimum" else ndi.maximum_filter
    return lambda: function(data, footprint=footprint)


def opencv_peer(name, data, footprint):
    function = cv2.erode if name == "minimum" else cv2.dilate
    return lambda: function(data, footprint, borderType=cv2.BORDER_REPLICATE)


def cases(quick):
    image8 = sample_image()
    image16 = (image8.astype(np.uint16) << 4) | (image8 & 15)
    volume = sample_volume()
    radii_2d = [1, 3, 7, 15]
    radii_3d = [1, 3, 5]
    if quick:
        image8, image16, volume = (np.ascontiguousarray(a) for a in (
            image8[:512, :512], image16[:512, :512], volume[:48, :48, :48]))
    size = "x".join(map(str, image8.shape))
    for radius in radii_2d:
        yield f"uint8 {size}", image8, disk(radius), radius, 256
    for radius in radii_2d:
        yield f"uint16<4096 {size}", image16, disk(radius), radius, 4096
    for radius in radii_3d:
        yield f"uint8 {volume.shape[0]}^3", volume, ball(radius), radius, 256


def compare_minimum_maximum(quick, repeats):
    print_header("_minimum and _maximum beside scipy.ndimage's minimum_filter and maximum_filter "
                 "and cv2.erode and cv2.dilate (same disk or ball)", one_and_all_threads())
    print(f"{rates_note(repeats)}; {SPEED_UP}")
    print("agree: interiors equal")
    header = (f"{'filter':8} {'data':22} {'r':>2} {'threads':>7} {'ours MP/s':>15} "
              f"{'scipy MP/s':>15} {'speed-up':>8} {'opencv MP/s':>15} {'speed-up':>8} agree")
    print(header)
    print("-" * len(header))
    for label, data, footprint, radius, n_bins in cases(quick):
        for name in ("minimum", "maximum"):
            for threads in (1, None):
                with cpus(threads) as used:
                    megapixels = data.size / 1e6
                    ours_run = ours(f"_{name}", data, footprint, n_bins)
                    t_ours = seconds(ours_run, repeats)
                    scipy_run = scipy_peer(name, data, footprint)
                    t_scipy = seconds(scipy_run, repeats)
                    agree = np.array_equal(interior(ours_run(), radius),
                                           interior(scipy_run(), radius))
                    row = (f"{name:8} {label:22} {radius:>2} {used:>7} "
                           f"{t_ours.rate(megapixels):>15} {t_scipy.rate(megapixels):>15} "
                           f"{speed_up(t_scipy, t_ours):>8.2f}")
                    if data.ndim == 2:
                        cv_run = opencv_peer(name, data, footprint)
                        t_cv = seconds(cv_run, repeats)
                        agree &= np.array_equal(interior(ours_run(), radius),
                                                interior(cv_run(), radius))
                        row += f" {t_cv.rate(megapixels):>15} {speed_up(t_cv, t_ours):>8.2f}"
                    else:
                        row += f" {'-':>15} {'-':>8}"
                    print(row + f" {'yes' if agree else 'NO'}", flush=True)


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


if __name__ == "__main__":
    main()
