"""Times our mean filter beside scipy.ndimage.correlate and OpenCV's filter2D
with the footprint normalised to sum 1, on a float32 copy of the data, and the
throughput of every centre-value and mean filter beside the engine's own
throughput with a trivial kernel (bench/engine_throughput.cpp, when built).

Our mean is exact (the sum of the values over the count); the peers sum
float32 products, so results agree to float32 rounding only.
"""

import os
import subprocess

import cv2
import numpy as np
import scipy.ndimage as ndi

import bench
from timing import cpus, ours, seconds
from sample_data import disk, sample_image


NEW_FILTERS = ["enhance_contrast", "equalize", "noise_filter", "mean", "subtract_mean", "threshold"]
ENGINE_THROUGHPUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                 "build", "tests", "bench", "engine_throughput")


def normalised(footprint):
    return (footprint / footprint.sum()).astype(np.float32)


def scipy_peer(data, footprint):
    values, weights = data.astype(np.float32), normalised(footprint)
    return lambda: ndi.correlate(values, weights)


def opencv_peer(data, footprint):
    values, weights = data.astype(np.float32), normalised(footprint)
    return lambda: cv2.filter2D(values, -1, weights, borderType=cv2.BORDER_REFLECT)


def agree(ours_result, peer_result, radius):
    return np.allclose(bench.interior(ours_result, radius), bench.interior(peer_result, radius),
                       rtol=1e-5, atol=1e-3)


def compare_mean(quick, repeats):
    """Ours against both peers, one thread and all threads."""
    header = (f"{'filter':8} {'data':22} {'r':>2} {'threads':>7} {'ours MP/s':>10} "
              f"{'scipy MP/s':>10} {'ours/scipy':>10} {'opencv MP/s':>11} {'ours/opencv':>11} agree")
    print()
    print(header)
    print("-" * len(header))
    for label, data, footprint, radius, n_bins in bench.cases(quick):
        for threads in (1, None):
            with cpus(threads) as used:
                megapixels = data.size / 1e6
                ours_run = ours("_mean", data, footprint, n_bins, np.float32)
                t_ours = seconds(ours_run, repeats)
                scipy_run = scipy_peer(data, footprint)
                t_scipy = seconds(scipy_run, repeats)
                agreed = agree(ours_run(), scipy_run(), radius)
                row = (f"{'mean':8} {label:22} {radius:>2} {used:>7} {megapixels / t_ours:>10.1f} "
                       f"{megapixels / t_scipy:>10.1f} {t_scipy / t_ours:>10.2f}")
                if data.ndim == 2:
                    cv_run = opencv_peer(data, footprint)
                    t_cv = seconds(cv_run, repeats)
                    agreed &= agree(ours_run(), cv_run(), radius)
                    row += f" {megapixels / t_cv:>11.1f} {t_cv / t_ours:>11.2f}"
                else:
                    row += f" {'-':>11} {'-':>11}"
                print(row + f" {'yes' if agreed else 'NO'}", flush=True)


def engine_throughput():
    """{radius: (one thread, all threads)} in megapixels per second from the
    engine with a trivial kernel, or {} when the program is not built."""
    if not os.path.exists(ENGINE_THROUGHPUT):
        return {}
    lines = subprocess.run([ENGINE_THROUGHPUT], capture_output=True, text=True,
                           check=True).stdout.splitlines()
    rows = [line.split() for line in lines]
    return {int(row[0]): (float(row[2]), float(row[3])) for row in rows
            if len(row) == 4 and row[0].isdigit()}


def filter_throughput(quick, repeats):
    """Every new filter on the sample image, at the engine program's radii."""
    engine = engine_throughput()
    image = sample_image()
    if quick:
        image = np.ascontiguousarray(image[:512, :512])
    radii = sorted(engine) or [1, 5, 15]
    header = (f"{'filter':18} {'r':>2} {'1 thread MP/s':>14} {'/ engine':>9} "
              f"{'all threads MP/s':>17} {'/ engine':>9}")
    print()
    print(f"throughput on the {image.shape[0]}x{image.shape[1]} uint8 sample image, "
          "beside the engine with a trivial kernel (random uint8 image)")
    print(header)
    print("-" * len(header))
    for radius in radii:
        if radius in engine:
            one, every = engine[radius]
            print(f"{'(engine)':18} {radius:>2} {one:>14.1f} {'':>9} {every:>17.1f}")
        for name in NEW_FILTERS:
            speeds = []
            for threads in (1, None):
                with cpus(threads):
                    run = ours(f"_{name}", image, disk(radius), 256, np.float32)
                    speeds.append(image.size / 1e6 / seconds(run, repeats))
            ratios = [f"{speed / base:>9.2f}" if radius in engine else f"{'-':>9}"
                      for speed, base in zip(speeds, engine.get(radius, (1, 1)))]
            print(f"{name:18} {radius:>2} {speeds[0]:>14.1f} {ratios[0]} {speeds[1]:>17.1f} "
                  f"{ratios[1]}", flush=True)


def run(quick, repeats):
    compare_mean(quick, repeats)
    filter_throughput(quick, repeats)
