"""The table that times one of our filters beside scipy.ndimage and OpenCV on
the same cases, on one thread and on all threads, and checks that the
interiors of the results agree (borders differ by design: we count only pixels
inside the image)."""

import numpy as np

from provenance import one_and_all_threads, print_header
from sample_data import ball, disk, sample_image, sample_volume
from timing import SPEED_UP, cpus, rates_note, seconds, speed_up

HEADER = (f"{'filter':8} {'data':22} {'r':>2} {'threads':>7} {'ours MP/s':>15} "
          f"{'scipy MP/s':>15} {'speed-up':>8} {'opencv MP/s':>15} {'speed-up':>8} agree")


def cases(quick):
    """(label, data, footprint, radius, n_bins): the sample image as uint8 and
    as 12-bit values in uint16 with disks, the sample volume with balls."""
    image8 = sample_image()
    image16 = (image8.astype(np.uint16) << 4) | (image8 & 15)
    volume = sample_volume()
    if quick:
        image8, image16, volume = (np.ascontiguousarray(a) for a in (
            image8[:512, :512], image16[:512, :512], volume[:48, :48, :48]))
    size = "x".join(map(str, image8.shape))
    for radius in (1, 3, 7, 15):
        yield f"uint8 {size}", image8, disk(radius), radius, 256
    for radius in (1, 3, 7, 15):
        yield f"uint16<4096 {size}", image16, disk(radius), radius, 4096
    for radius in (1, 3, 5):
        yield f"uint8 {volume.shape[0]}^3", volume, ball(radius), radius, 256


def print_table(title, agreement, rows, agree, repeats):
    """Prints the table under its header. `rows` yields (filter, data label,
    data, radius, runs), where runs() makes the calls to time: ours, scipy's
    and OpenCV's (None where OpenCV has none); agree(ours, peer's, radius)
    compares two results, as `agreement` says."""
    print_header(title, one_and_all_threads())
    print(f"{rates_note(repeats)}; {SPEED_UP}")
    print(f"agree: {agreement}")
    print(HEADER)
    print("-" * len(HEADER))
    for name, label, data, radius, runs in rows:
        megapixels = data.size / 1e6
        for threads in (1, None):
            with cpus(threads) as used:
                ours_run, *peer_runs = runs()
                t_ours = seconds(ours_run, repeats)
                row = f"{name:8} {label:22} {radius:>2} {used:>7} {t_ours.rate(megapixels):>15}"
                agreed = True
                for peer_run in peer_runs:
                    if peer_run is None:
                        row += f" {'-':>15} {'-':>8}"
                        continue
                    t_peer = seconds(peer_run, repeats)
                    agreed &= agree(ours_run(), peer_run(), radius)
                    row += f" {t_peer.rate(megapixels):>15} {speed_up(t_peer, t_ours):>8.2f}"
                print(row + f" {'yes' if agreed else 'NO'}", flush=True)
