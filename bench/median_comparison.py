"""Times our median beside scipy.ndimage.median_filter (same disk or ball
footprint) and OpenCV's medianBlur (square window of side 2r + 1, ours then
with the same square footprint), on one thread and on all threads; then the
throughput of the sum, population, geometric-mean, median, modal and majority
filters. The population filter's kernel only stores the population, so its
row is the engine's own throughput seen through the module.

scipy's median_filter runs on one thread whatever the CPUs, so it is timed
once and both of our rows are compared with it. medianBlur takes uint16 only
for windows of side 3 and 5; its other uint16 rows say "n/a".
"""

import numpy as np
import scipy.ndimage as ndi

import cv2

from provenance import one_and_all_threads, print_header
import peer_table
from sample_data import disk, sample_image
from timing import SPEED_UP, cpus, interior, ours, rates_note, seconds, speed_up

NEW_FILTERS = ("sum", "pop", "geometric_mean", "median", "modal", "majority")
BUDGET = 2.0  # seconds of timed runs per measurement


def opencv_run(data, radius):
    """medianBlur, or None where it refuses the element type and window."""
    side = 2 * radius + 1
    if data.dtype == np.uint16 and side > 5:
        return None
    return lambda: cv2.medianBlur(data, side)


def median_table(repeats, quick):
    print_header("_median beside scipy.ndimage.median_filter (same disk or ball) and "
                 "cv2.medianBlur (square of side 2r+1, ours then with the same square)",
                 one_and_all_threads() + "; scipy's median_filter runs on 1 whatever the CPUs")
    print(f"{rates_note(repeats, BUDGET)};")
    print(SPEED_UP)
    print("agree: interiors equal, ours with the disk or ball to scipy's, ours with the square "
          "to OpenCV's")
    header = (f"{'data':22} {'r':>2} {'thr':>3} {'ours disk':>15} {'scipy':>15} {'speed-up':>8} "
              f"{'ours square':>15} {'opencv':>15} {'speed-up':>8} agree")
    print(header)
    print("-" * len(header))
    for label, data, round_footprint, radius, n_bins in peer_table.cases(quick):
        megapixels = data.size / 1e6
        scipy_run = lambda: ndi.median_filter(data, footprint=round_footprint)  # noqa: E731
        t_scipy = seconds(scipy_run, repeats, budget=BUDGET)
        reference = interior(scipy_run(), radius)
        square = np.ones((2 * radius + 1,) * 2, np.uint8)
        cv_run = opencv_run(data, radius) if data.ndim == 2 else None
        for threads in (1, None):
            with cpus(threads) as used:
                ours_run = ours("_median", data, round_footprint, n_bins)
                t_ours = seconds(ours_run, repeats, budget=BUDGET)
                agree = np.array_equal(interior(ours_run(), radius), reference)
                row = (f"{label:22} {radius:>2} {used:>3} {t_ours.rate(megapixels):>15} "
                       f"{t_scipy.rate(megapixels):>15} {speed_up(t_scipy, t_ours):>8.1f}")
                if data.ndim == 2:
                    ours_square = ours("_median", data, square, n_bins)
                    t_square = seconds(ours_square, repeats, budget=BUDGET)
                    row += f" {t_square.rate(megapixels):>15}"
                    if cv_run is not None:
                        t_cv = seconds(cv_run, repeats, budget=BUDGET)
                        agree &= np.array_equal(interior(ours_square(), radius),
                                                interior(cv_run(), radius))
                        row += f" {t_cv.rate(megapixels):>15} {speed_up(t_cv, t_square):>8.2f}"
                    else:
                        row += f" {'n/a':>15} {'n/a':>8}"
                else:
                    row += f" {'-':>15} {'-':>15} {'-':>8}"
                print(row + f" {'yes' if agree else 'NO'}", flush=True)


def throughput_table(repeats, quick):
    image = sample_image()
    if quick:
        image = np.ascontiguousarray(image[:512, :512])
    print_header(f"new filters on the {image.shape[0]}x{image.shape[1]} uint8 sample image, disk, "
                 "float64 out (pop: the engine with a trivial kernel)", one_and_all_threads())
    print(rates_note(repeats, BUDGET))
    header = f"{'filter':16} {'r':>2} {'1 thread':>15} {'all threads':>15}"
    print(header)
    print("-" * len(header))
    for radius in (1, 5, 15):
        for name in NEW_FILTERS:
            rates = []
            for threads in (1, None):
                with cpus(threads):
                    run = ours(f"_{name}", image, disk(radius), 256, np.float64)
                    rates.append(seconds(run, repeats, budget=BUDGET).rate(image.size / 1e6))
            print(f"{name:16} {radius:>2} {rates[0]:>15} {rates[1]:>15}", flush=True)


def run(repeats, quick):
    """Both tables."""
    median_table(repeats, quick)
    throughput_table(repeats, quick)
