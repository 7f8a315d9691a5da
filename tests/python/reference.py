"""A plain NumPy reference for the rank filters: it builds each pixel's local
histogram directly from its neighbourhood and applies the filter's formula.

It is slow and obvious on purpose; the tests compare the module against it.
"""

import builtins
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


def enhance_contrast(counts, population, centre, n_bins):
    lo, hi = _lowest(counts), _highest(counts)
    g = centre.astype(np.int64)
    return np.where(population != 0, np.where(hi - g < g - lo, hi, lo), 0)


def _divided(numerator, population):
    """numerator / population in float64, 0.0 where the population is 0."""
    with np.errstate(divide="ignore", invalid="ignore"):
        return np.where(population != 0, numerator / population, 0.0)


def equalize(counts, population, centre, n_bins):
    last = np.minimum(centre.astype(np.int64), n_bins - 1)
    counted = np.cumsum(counts, axis=1)[np.arange(len(centre)), last]
    with np.errstate(over="ignore"):
        scaled = counted * np.int64(n_bins - 1)
    return _divided(scaled.astype(np.float64), population)


def noise_filter(counts, population, centre, n_bins):
    g = centre.astype(np.int64)[:, None]
    bins = np.arange(counts.shape[1])
    occupied = counts != 0
    lower = np.where(occupied & (bins <= g), bins, 0).max(axis=1, initial=0)
    upper = np.where(occupied & (bins >= g), bins, n_bins - 1).min(axis=1, initial=n_bins - 1)
    g = g[:, 0]
    below, above = g - lower, upper - g
    inside = np.where(above < below, above, below)
    own = counts[np.arange(len(g)), np.minimum(g, n_bins - 1)] > 0
    # A centre at or past n_bins: the distance down to the highest occupied bin.
    return np.where(g >= n_bins, g - _highest(counts), np.where(own, 0, inside))


def _local_mean(counts, population):
    with np.errstate(over="ignore"):
        bin_sum = (counts * np.arange(counts.shape[1], dtype=np.int64)).sum(axis=1)
    return _divided(bin_sum.astype(np.float64), population)


def mean(counts, population, centre, n_bins):
    return _local_mean(counts, population)


def subtract_mean(counts, population, centre, n_bins):
    bin_offset = float(n_bins // 2)  # n_bins is positive wherever a pixel is filled
    difference = centre.astype(np.float64) - _local_mean(counts, population)
    return np.where(population != 0, (difference * 0.5 + bin_offset) - 1.0, 0.0)


def threshold(counts, population, centre, n_bins):
    return (population != 0) & (centre.astype(np.float64) > _local_mean(counts, population))


LN_2 = 0.6931471805599453


def _c_log(values):
    """The C library's natural logarithm, which the kernels call; NumPy's own
    vectorised log may differ in the last bit."""
    unique, where = np.unique(values, return_inverse=True)
    return np.array([math.log(v) for v in unique], np.float64)[where].reshape(values.shape)


def entropy(counts, population, centre, n_bins):
    """-sum of (p * log p) / ln 2 over the shares p above 0, subtracted bin by
    bin in ascending order. A bin that no pixel counts has no share above 0,
    so only the bins that some pixel counts are visited."""
    e = np.zeros(len(population))
    with np.errstate(divide="ignore", invalid="ignore"):
        for b in np.flatnonzero(counts.any(axis=0)):
            share = counts[:, b].astype(np.float64) / population
            positive = share > 0.0
            p = share[positive]
            e[positive] = e[positive] - p * _c_log(p) / LN_2
    return np.where(population != 0, e, 0.0)


def _otsu_bin(counts, population):
    """The split of one histogram, in exact integers (so products never
    overflow) and float64 in the kernel's order of operations."""
    # Empty bins add nothing to any sum. The module defines its own sum (the
    # filter's formula) below.
    occupied = np.flatnonzero(counts)
    total_sum = builtins.sum(int(b) * int(counts[b]) for b in occupied)
    lower_count, lower_sum = int(counts[0]), 0
    best_variance, best_bin = 0.0, 0
    for b in occupied:
        if b == 0:
            continue
        c = int(counts[b])
        lower_count += c
        lower = float(lower_count)
        if lower == population:
            break
        upper_count = population - lower
        lower_sum += int(b) * c
        upper_sum = total_sum - lower_sum
        separation = float(lower_sum) * upper_count - float(upper_sum * lower_count)
        between_variance = separation * separation / (lower * upper_count)
        if between_variance > best_variance:
            best_variance, best_bin = between_variance, int(b)
    return best_bin


def otsu(counts, population, centre, n_bins):
    if n_bins <= 1:
        return np.zeros(len(population), np.int64)
    with np.errstate(divide="ignore", invalid="ignore"):
        return np.array([_otsu_bin(c, p) if p != 0 else 0 for c, p in zip(counts, population)],
                        np.int64)


def windowed_hist(counts, population, centre, n_bins):
    """Every count times 1.0 / population (not divided by it); all zeros for a
    pixel that counts nothing."""
    with np.errstate(divide="ignore", invalid="ignore"):
        scale = 1.0 / population
        return np.where(population[:, None] != 0, counts * scale[:, None], 0.0)


# It writes out_depth values per pixel, from a histogram of
# max(n_bins, out_depth, 1) counts whose counts from n_bins on are 0.
windowed_hist.writes_out_depth = True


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
    as the first value of each filled pixel (all out_depth values for a kernel
    marked `writes_out_depth`), zeros for unfilled pixels."""
    counts, population, filled = local_histograms(image, footprint, mask, shifts, n_bins)
    expected = out.copy().reshape(-1, out.shape[-1])
    if getattr(kernel, "writes_out_depth", False):
        depth = out.shape[-1]
        histogram = np.zeros((len(counts), max(n_bins, depth, 1)), np.int64)
        histogram[:, :counts.shape[1]] = counts
        result = store(kernel(histogram, population, image.reshape(-1), n_bins)[:, :depth],
                       out.dtype.type)
        expected[filled] = result[filled]
    else:
        result = store(kernel(counts, population, image.reshape(-1), n_bins), out.dtype.type)
        expected[filled, 0] = result[filled]
    expected[~filled] = 0
    return expected.reshape(out.shape)
