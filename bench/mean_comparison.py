"""Times our mean filter beside scipy.ndimage.correlate and OpenCV's filter2D
with the footprint normalised to sum 1, on a float32 copy of the data, and the
throughput of every centre-value and mean filter beside the engine's own
throughput with a trivial kernel (bench/engine_throughput.cpp).

Our mean is exact (the sum of the values over the count); the peers sum
float32 products, so results agree to float32 rounding only.
"""

import subprocess

import cv2
import numpy as np
import scipy.ndimage as ndi

import peer_table
from provenance import one_and_all_threads, print_header
from timing import cpus, engine_program, interior, ours, rates_note, seconds
from sample_data import disk, sample_image


NEW_FILTERS = ["enhance_contrast", "equalize", "noise_filter", "mean", "subtract_mean", "threshold"]
ENGINE_RADII = (1, 5, 15)  # the radii of engine_throughput's engine table


def normalised(footprint):
    return (footprint / footprint.sum()).astype(np.float32)


def scipy_peer(data, footprint):
    values, weights = data.astype(np.float32), normalised(footprint)
    return lambda: ndi.correlate(values, weights)


def opencv_peer(data, footprint):
    values, weights = data.astype(np.float32), normalised(footprint)
    return lambda: cv2.filter2D(values, -1, weights, borderType=cv2.BORDER_REFLECT)


def agree(ours_result, peer_result, radius):
    return np.allclose(interior(ours_result, radius), interior(peer_result, radius),
                       rtol=1e-5, atol=1e-3)


def compare_mean(quick, repeats):
    """Ours against both peers, one thread and all threads."""
    def runs(data, footprint, n_bins):
        return lambda: (ours("_mean", data, footprint, n_bins, np.float32),
                        scipy_peer(data, footprint),
                        opencv_peer(data, footprint) if data.ndim == 2 else None)

    rows = (("mean", label, data, radius, runs(data, footprint, n_bins))
            for label, data, footprint, radius, n_bins in peer_table.cases(quick))
    peer_table.print_table(
        "_mean beside scipy.ndimage.correlate and cv2.filter2D (footprint normalised to sum 1, "
        "float32 data and results)",
        "interiors within rtol 1e-5, atol 1e-3 (the peers sum float32 products)", rows, agree,
        repeats)


def engine_throughput(runs):
    """{radius: (one thread, all threads)} in megapixels per second of the
    median run, from the engine with a trivial kernel."""
    lines = subprocess.run([engine_program(), "--engine", "--runs", str(runs)], capture_output=True,
                           text=True, check=True).stdout.splitlines()
    # Rows: radius, then "median (best)" for the naive engine, one thread and all threads.
    rows = [line.replace("(", " ").replace(")", " ").split() for line in lines]
    return {int(row[0]): (float(row[3]), float(row[5])) for row in rows
            if len(row) == 7 and row[0].isdigit()}


def filter_throughput(quick, repeats):
    """Every new filter on the sample image, at the engine program's radii."""
    runs = 3 if quick else 7
    engine = engine_throughput(runs)
    if sorted(engine) != list(ENGINE_RADII):
        raise SystemExit(f"engine_throughput --engine gave the radii {sorted(engine)}, "
                         f"not {list(ENGINE_RADII)}")
    image = sample_image()
    if quick:
        image = np.ascontiguousarray(image[:512, :512])
    print_header(f"centre-value and mean filters on the {image.shape[0]}x{image.shape[1]} uint8 "
                 "sample image, float32 out, beside the engine with a trivial kernel "
                 "(2048x2048 random uint8 image; bench/engine_throughput.cpp)",
                 one_and_all_threads())
    print(f"{rates_note(repeats)}; (engine) rows: its median rate of {runs} runs")
    print("/ engine = the engine's time per pixel / ours, of the median times "
          "(1: as fast as the trivial kernel)")
    header = (f"{'filter':18} {'r':>2} {'1 thread MP/s':>15} {'/ engine':>9} "
              f"{'all threads MP/s':>17} {'/ engine':>9}")
    print(header)
    print("-" * len(header))
    for radius in ENGINE_RADII:
        one, every = engine[radius]
        print(f"{'(engine)':18} {radius:>2} {one:>15.1f} {'':>9} {every:>17.1f}")
        for name in NEW_FILTERS:
            timings = []
            for threads in (1, None):
                with cpus(threads):
                    run = ours(f"_{name}", image, disk(radius), 256, np.float32)
                    timings.append(seconds(run, repeats))
            megapixels = image.size / 1e6
            shares = [megapixels / timing.median / engine_rate
                      for timing, engine_rate in zip(timings, engine[radius])]
            print(f"{name:18} {radius:>2} {timings[0].rate(megapixels):>15} {shares[0]:>9.2f} "
                  f"{timings[1].rate(megapixels):>17} {shares[1]:>9.2f}", flush=True)


def run(quick, repeats):
    compare_mean(quick, repeats)
    filter_throughput(quick, repeats)
