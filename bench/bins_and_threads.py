"""The most common call on several CPUs: _median with an 11x11 box on a
2048x2048 uint8 image, its values over the whole range (0..255) or in the top
sixteen (240..255), with n_bins 256 (every uint8 value) and with larger,
emptier histograms (262, 320, 512), on 1, 4 and all CPUs.

A larger histogram holds more counts to scan, so it should never be the
faster one; on several CPUs that holds only while no thread's histogram
shares a cache line, or the 4 KiB block the prefetcher reads ahead in, with
another thread's data. Times are milliseconds, median (best) of the timed runs,
the four n_bins taken in turns; scaling = the median on 1 CPU / this median.
Every run must give the same result, whatever n_bins and the CPUs.
"""

import numpy as np

from provenance import print_header
from timing import cpus, seconds_in_turns
from vantrel.filters.rank import basicrank

N_BINS = (256, 262, 320, 512)
VALUE_RANGES = ((0, 256), (240, 256))
CPU_COUNTS = (1, 4, None)


def milliseconds(seconds):
    return f"{seconds * 1e3:.1f}" if seconds < 0.01 else f"{seconds * 1e3:.0f}"


def calls(image, footprint):
    """One call per n_bins, each writing an out of its own."""
    outs = [np.zeros(image.shape + (1,), np.float64) for _ in N_BINS]
    runs = [lambda n_bins=n_bins, out=out: basicrank._median(image, footprint, None, out, 0, 0,
                                                             n_bins)
            for n_bins, out in zip(N_BINS, outs)]
    return runs, outs


def print_table(quick=False, repeats=7):
    side = 512 if quick else 2048
    footprint = np.ones((11, 11), np.uint8)
    print_header(f"_median, 11x11 box, {side}x{side} uint8, float64 out: n_bins and CPUs",
                 "the CPUs of each row (the engine runs one thread per CPU)")
    print(f"milliseconds: median (best) of {repeats} timed runs after a warm-up, the n_bins "
          "of a row taken in turns; scaling = 1-CPU median / this median")
    header = (f"{'values':8} {'CPUs':>4} "
              + " ".join(f"{f'n_bins {n_bins}':>22}" for n_bins in N_BINS) + " same result")
    print(header)
    print("-" * len(header))
    for low, high in VALUE_RANGES:
        image = np.random.default_rng(0).integers(low, high, (side, side), dtype=np.uint8)
        runs, outs = calls(image, footprint)
        single = None
        reference = None
        used_counts = set()
        for count in CPU_COUNTS:
            with cpus(count) as used:
                if used in used_counts:
                    continue  # fewer CPUs than asked for: this row is already there
                used_counts.add(used)
                timings = seconds_in_turns(runs, repeats)
            single = single or timings
            if reference is None:
                reference = outs[0].copy()
            same = all(np.array_equal(out, reference) for out in outs)
            cells = [f"{milliseconds(t.median)} ({milliseconds(t.best)}) {s.median / t.median:.1f}x"
                     for t, s in zip(timings, single)]
            print(f"{f'{low}..{high - 1}':8} {used:>4} " + " ".join(f"{cell:>22}" for cell in cells)
                  + f" {'yes' if same else 'NO'}", flush=True)
