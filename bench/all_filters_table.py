"""One table of every filter function the module registers, in definition
order: megapixels per second on one thread and on all threads, beside the
peers that users pick for the same job where one exists, and whether the
interiors of the results agree.

Data: the sample image cropped to 1024x1024 (the full 2048x2048 would make
the slowest filters take minutes), as uint8 with 256 bins and as 12-bit
values in uint16 with 4096 bins, disk of radius 7; the 3-D forms run on the
128^3 uint8 sample volume with a ball of radius 3. The peers take the same
disk or ball, except OpenCV's median, which takes a square: its row runs
ours with the same square. Ours writes the peers' output type: float64 for
the mean and the sum, the image's type for minimum, maximum and median.
"""

import numpy as np
import scipy.ndimage as ndi

import cv2

from provenance import one_and_all_threads, print_header
from sample_data import ball, disk, sample_image, sample_volume
from timing import cpus, interior, ours, rates_note, seconds
from vantrel.filters.rank import basicrank

RADIUS_2D = 7
RADIUS_3D = 3
WINDOWED_DEPTH = 16  # values per pixel that _windowed_hist writes here
FILTER_COUNT = 37
BUDGET = 1.0  # seconds of timed runs per measurement
FLOAT_TOLERANCE = 1e-7  # relative: the float peers sum products of float weights


def registered_filters():
    """The module's filter functions in definition order."""
    return [name for name, value in vars(basicrank).items()
            if not name.startswith("__") and hasattr(value, "__signatures__")]


def _normalised(footprint):
    return footprint.astype(np.float64) / footprint.sum()


# Peers by filter (the name without "_" and "_3D"): (scipy, OpenCV) runs, each
# built from (data, footprint), or None. OpenCV covers 2-D only.
PEERS = {
    "minimum": (lambda d, f: lambda: ndi.minimum_filter(d, footprint=f),
                lambda d, f: lambda: cv2.erode(d, f)),
    "maximum": (lambda d, f: lambda: ndi.maximum_filter(d, footprint=f),
                lambda d, f: lambda: cv2.dilate(d, f)),
    "mean": (lambda d, f: lambda: ndi.correlate(d, _normalised(f), output=np.float64),
             lambda d, f: lambda: cv2.filter2D(d, cv2.CV_64F, _normalised(f))),
    "median": (lambda d, f: lambda: ndi.median_filter(d, footprint=f),
               lambda d, f: (lambda: cv2.medianBlur(d, f.shape[0])) if d.dtype == np.uint8
               else None),
    "sum": (lambda d, f: lambda: ndi.correlate(d, f.astype(np.float64), output=np.float64),
            lambda d, f: lambda: cv2.filter2D(d, cv2.CV_64F, f.astype(np.float64))),
}
PEER_NAMES = {
    "minimum": "scipy minimum_filter, cv2.erode",
    "maximum": "scipy maximum_filter, cv2.dilate",
    "mean": "scipy correlate (weights 1/n), cv2.filter2D (weights 1/n), float64 out",
    "median": "scipy median_filter; cv2.medianBlur (uint8 only at this side, square window)",
    "sum": "scipy correlate (ones), cv2.filter2D (ones), float64 out",
}
FLOAT64_OUT = {"mean", "sum"}  # the peers' results are float64
SQUARE_ONLY = {"median"}  # OpenCV's peer takes a square window only


def base_name(name):
    return name.lstrip("_").removesuffix("_3D")


def rows(name, data, footprint, footprint_label):
    """(footprint label, footprint, scipy run or None, OpenCV run or None) for
    each row of `name` on `data`: one row, or where OpenCV takes only a square,
    a row with the round footprint for scipy and one with the square for OpenCV."""
    scipy_peer, opencv_peer = PEERS.get(base_name(name), (None, None))
    scipy_run = scipy_peer(data, footprint) if scipy_peer else None
    if opencv_peer is None or data.ndim != 2:
        yield footprint_label, footprint, scipy_run, None
    elif base_name(name) in SQUARE_ONLY:
        yield footprint_label, footprint, scipy_run, None
        square = np.ones_like(footprint)
        opencv_run = opencv_peer(data, square)
        if opencv_run is not None:
            yield f"square {square.shape[0]}x{square.shape[1]}", square, None, opencv_run
    else:
        yield footprint_label, footprint, scipy_run, opencv_peer(data, footprint)


def agree(ours_result, peer_result, radius):
    ours_inside, peer_inside = interior(ours_result, radius), interior(peer_result, radius)
    if ours_inside.dtype.kind == "f":
        return np.allclose(ours_inside, peer_inside, rtol=FLOAT_TOLERANCE, atol=0)
    return np.array_equal(ours_inside, peer_inside)


def datasets(quick):
    side = 256 if quick else 1024
    image8 = np.ascontiguousarray(sample_image()[:side, :side])
    image16 = (image8.astype(np.uint16) << 4) | (image8 & 15)
    volume = sample_volume()
    if quick:
        volume = np.ascontiguousarray(volume[:32, :32, :32])
    planar = [(f"uint8 {side}^2", image8, 256),
              (f"uint16<4096 {side}^2", image16, 4096)]
    volumetric = [(f"uint8 {volume.shape[0]}^3", volume, 256)]
    return planar, volumetric


def our_run(name, data, footprint, n_bins):
    """Ours writing the peers' output type, or the image's where there is no peer."""
    if name == "_windowed_hist":
        return ours(name, data, footprint, n_bins, np.float32, WINDOWED_DEPTH)
    return ours(name, data, footprint, n_bins,
                np.float64 if base_name(name) in FLOAT64_OUT else None)


def print_table(quick=False, repeats=3):
    """Prints the table, on one thread and on all threads."""
    planar, volumetric = datasets(quick)
    names = registered_filters()
    print_header(f"all filter functions: {len(names)} of {FILTER_COUNT} registered, "
                 "beside scipy.ndimage and OpenCV where they have a peer", one_and_all_threads())
    print(f"{rates_note(repeats, BUDGET)};")
    print(f"_windowed_hist writes {WINDOWED_DEPTH} float32 values per pixel")
    print(f"agree: interiors equal for integer results, within rtol {FLOAT_TOLERANCE:g} for "
          "float64 ones; footprint: the one ours and every peer of the row take")
    header = (f"{'filter':22} {'data':18} {'footprint':13} {'ours 1T':>15} {'ours all':>15} "
              f"{'scipy 1T':>15} {'scipy all':>15} {'opencv 1T':>15} {'opencv all':>15} agree")
    print(header)
    print("-" * len(header))
    used_peers = []
    for name in names:
        volumetric_filter = name.endswith("_3D")
        radius = RADIUS_3D if volumetric_filter else RADIUS_2D
        shape, round_footprint = ("ball", ball(radius)) if volumetric_filter else ("disk", disk(radius))
        for label, data, n_bins in volumetric if volumetric_filter else planar:
            megapixels = data.size / 1e6
            for footprint_label, footprint, scipy_run, opencv_run in rows(
                    name, data, round_footprint, f"{shape} r={radius}"):
                ours_run = our_run(name, data, footprint, n_bins)
                rates = []
                for run in (ours_run, scipy_run, opencv_run):
                    for threads in (1, None):
                        if run is None:
                            rates.append("-")
                            continue
                        with cpus(threads):
                            rates.append(seconds(run, repeats, budget=BUDGET).rate(megapixels))
                peers = [run for run in (scipy_run, opencv_run) if run is not None]
                agreed = "-"
                if peers:
                    result = ours_run()
                    agreed = "yes" if all(agree(result, peer(), radius) for peer in peers) else "NO"
                if peers and base_name(name) not in used_peers:
                    used_peers.append(base_name(name))
                print(f"{name:22} {label:18} {footprint_label:13} "
                      + " ".join(f"{rate:>15}" for rate in rates) + f" {agreed}", flush=True)
    for base in used_peers:
        print(f"  peers of {base}: {PEER_NAMES[base]}")
