"""Times our mean filter beside scipy.ndimage.correlate and OpenCV's filter2D
with the footprint normalised to sum 1, on a float32 copy of the data, and the
throughput of every centre-value and mean filter beside the engine's own:
the population filter, whose kernel reads no bin, on the same image, timed in
turns with each filter.

Our mean is exact (the sum of the values over the count); the peers sum
float32 products, so results agree to float32 rounding only.
"""

import cv2
import numpy as np
import scipy.ndimage as ndi

import peer_table
from provenance import one_and_all_threads, print_header
from timing import cpus, interior, ours, rates_note, seconds_in_turns
from sample_data import disk, sample_image


NEW_FILTERS = ["enhance_contrast", "equalize", "noise_filter", "mean", "subtract_mean", "threshold"]
RADII = (1, 5, 15)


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


def filter_throughput(quick, repeats):
    """Every new filter on the sample image beside the population filter."""
    image = sample_image()
    if quick:
        image = np.ascontiguousarray(image[:512, :512])
    megapixels = image.size / 1e6
    print_header(f"centre-value and mean filters on the {image.shape[0]}x{image.shape[1]} uint8 "
                 "sample image, float32 out, beside the engine's own time: the population "
                 "filter (_pop), whose kernel reads no bin, on the same image",
                 one_and_all_threads())
    print(f"{rates_note(repeats)}, each filter's runs taken in turns with as many of _pop's")
    print("/ engine = _pop's time / the filter's, of the median times "
          "(1: as fast as a kernel that reads no bin)")
    header = (f"{'filter':18} {'r':>2} {'1 thread MP/s':>15} {'_pop':>15} {'/ engine':>9} "
              f"{'all threads MP/s':>17} {'_pop':>15} {'/ engine':>9}")
    print(header)
    print("-" * len(header))
    for radius in RADII:
        for name in NEW_FILTERS:
            row = f"{name:18} {radius:>2}"
            for threads, width in ((1, 15), (None, 17)):
                with cpus(threads):
                    filter_run, engine_run = (ours(f"_{base}", image, disk(radius), 256, np.float32)
                                              for base in (name, "pop"))
                    timing, engine = seconds_in_turns((filter_run, engine_run), repeats)
                row += (f" {timing.rate(megapixels):>{width}} {engine.rate(megapixels):>15} "
                        f"{engine.median / timing.median:>9.2f}")
            print(row, flush=True)


def run(quick, repeats):
    compare_mean(quick, repeats)
    filter_throughput(quick, repeats)
