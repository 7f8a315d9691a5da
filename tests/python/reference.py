"""A plain NumPy reference for the rank filters: it builds each pixel's local
histogram directly from its neighbourhood and applies the filter's formula.

It is slow and obvious on purpose; the tests compare the module against it.
"""

import math

import numpy as np

OUT_TYPES = {"uint8_t": np.uint8, "uint16_t": np.uint16,
             "float32_t": np.float32, "float64_t": np.float64}
IMAGE_TYPES = {"uint8_t": np.uint8, "uint16_t": np.uint16}
KEYS = [f"{i}|{o}" for i in IMAGE_TYPES for o in OUT_TYPES]


def local_histograms(image, footprint, mask, shifts, n_bins):
    """Histograms of every pixel, in C order.

    `shifts` holds one shift per axis, axis 0 first (so (shift_y, shift_x) in
    2-D and (shift_z, shift_y, shift_x) in 3-D). Returns the counts
    (pixels x max(n_bins, 1)), the populations and which pixels are filled.
    """
    image = np.asarray(image)
    counted = np.ones(image.shape, bool) if mask is None else np.asarray(mask) != 0
    centre = [extent // 2 + shift for extent, shift in zip(footprint.shape, shifts)]
    grid = np.indices(image.shape).reshape(image.ndim, -1)
    counts = np.zeros((grid.shape[1], max(n_bins, 1)), np.int64)
    pixel_index = np.arange(grid.shape[1])
    for q in np.argwhere(footprint != 0):
        neighbour = grid + (q - np.array(centre))[:, None]
        inside = np.all((neighbour >= 0) & (neighbour < np.array(image.shape)[:, None]), axis=0)
        neighbour = tuple(neighbour[:, inside])
        keep = counted[neighbour]
        values = image[neighbour][keep].astype(np.int64)
        np.add.at(counts, (pixel_index[inside][keep], values), 1)
    population = counts.sum(axis=1).astype(np.float64)
    return counts[:, :n_bins] if n_bins > 0 else counts[:, :0], population, counted.reshape(-1)


def _lowest(counts):
    occupied = counts != 0
    return np.where(occupied.any(axis=1), occupied.argmax(axis=1), 0)


def _highest(counts):
    occupied = counts != 0
    last = counts.shape[1] - 1 - occupied[:, ::-1].argmax(axis=1)
    return np.where(occupied.any(axis=1), last, 0)


def autolevel(counts, population, centre, n_bins):
    lo, hi = _lowest(counts), _highest(counts)
    span = hi - lo
    g = centre.astype(np.int64)
    numerator = (g - lo) * (n_bins - 1)
    safe = np.where(span > 0, span, 1)
    # Integer division truncating toward zero.
    q = np.sign(numerator) * (np.abs(numerator) // safe)
    return np.where((span > 0) & (population != 0), q, 0)


def minimum(counts, population, centre, n_bins):
    return np.where(population != 0, _lowest(counts), 0)


def maximum(counts, population, centre, n_bins):
    return np.where(population != 0, _highest(counts), 0)


def gradient(counts, population, centre, n_bins):
    return np.where(population != 0, _highest(counts) - _lowest(counts), 0)


def sum(counts, population, centre, n_bins):
    # int64 array arithmetic wraps around like the kernel's.
    bins = np.arange(counts.shape[1], dtype=np.int64)
    return np.where(population != 0, (counts * bins).sum(axis=1), 0)


def pop(counts, population, centre, n_bins):
    return population.astype(np.float64)


def _rounded_half_away(x):
    offset = x + 0.5 if x > 0.0 else x - 0.5
    if not (-2.0**63 <= offset < 2.0**63):
        return 0
    return int(offset)


def geometric_mean(counts, population, centre, n_bins):
    # math.log and math.exp are the C library's, as in the kernel; the log
    # sum is formed in bin order, one product at a time.
    result = np.zeros(len(population), np.int64)
    for pixel, (row, p) in enumerate(zip(counts, population)):
        if p == 0:
            continue
        log_sum = 0.0
        for bin_index in np.flatnonzero(row):
            log_sum += float(row[bin_index]) * math.log(float(bin_index + 1))
        result[pixel] = _rounded_half_away(math.exp(log_sum / p) - 1.0)
    return result


def median(counts, population, centre, n_bins):
    # The lowest bin whose running count exceeds half the population.
    passed = 2 * np.cumsum(counts, axis=1) > population[:, None]
    found = passed.any(axis=1)
    assert found[population != 0].all(), "every counted pixel has a median"
    return np.where(found & (population != 0), passed.argmax(axis=1), 0)


def modal(counts, population, centre, n_bins):
    if counts.shape[1] == 0:
        return np.zeros(len(population), np.int64)
    largest = counts.max(axis=1)
    return np.where((population != 0) & (largest > 0), counts.argmax(axis=1), 0)


def majority(counts, population, centre, n_bins):
    if counts.shape[1] <= 1:
        return np.zeros(len(population), np.int64)
    return np.where(population != 0, counts.argmax(axis=1), 0)


def store_integer(result, out_type):
    """Integer results: low bits in integer outputs, nearest value in floats."""
    return np.asarray(result, np.int64).astype(out_type)


def store_real(result, out_type):
    """Float64 results: integer outputs get the value truncated toward zero to
    a signed 32-bit integer (NaN or out of range: -2**31) and keep its low
    bits; float outputs get the nearest value."""
    result = np.asarray(result, np.float64)
    if np.issubdtype(out_type, np.floating):
        with np.errstate(over="ignore", invalid="ignore"):
            return result.astype(out_type)
    in_range = (result > -2147483649.0) & (result < 2147483648.0)
    truncated = np.trunc(np.where(in_range, result, 0.0)).astype(np.int64)
    return np.where(in_range, truncated, -2**31).astype(out_type)


def store(result, out_type):
    """A kernel's results as the out type, by their kind: float64 arrays are
    real results, bool arrays truth values (1 or 0), integer arrays integer
    results."""
    result = np.asarray(result)
    if result.dtype == np.float64:
        return store_real(result, out_type)
    if result.dtype == np.bool_:
        return result.astype(out_type)
    return store_integer(result, out_type)


def run(kernel, image, footprint, mask, out, shifts, n_bins):
    """What a filter writes into `out` (a copy is returned): the kernel's value
    as the first value of each filled pixel, zeros for unfilled pixels."""
    counts, population, filled = local_histograms(image, footprint, mask, shifts, n_bins)
    result = store(kernel(counts, population, image.reshape(-1), n_bins), out.dtype.type)
    expected = out.copy().reshape(-1, out.shape[-1])
    expected[filled, 0] = result[filled]
    expected[~filled] = 0
    return expected.reshape(out.shape)
