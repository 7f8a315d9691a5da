"""One table of every filter function the module registers, in definition
order: megapixels per second on one thread and on all threads, beside the
peers that users pick for the same job where one exists.

Data: the sample image cropped to 1024x1024 (the full 2048x2048 would make
the slowest filters take minutes), as uint8 with 256 bins and as 12-bit
values in uint16 with 4096 bins, disk of radius 7; the 3-D forms run on the
128^3 uint8 sample volume with a ball of radius 3. The peers' footprints are
the same disk or ball where they take one (OpenCV's median takes a square).
"""

import numpy as np
import scipy.ndimage as ndi

import cv2

from sample_data import ball, disk, sample_image, sample_volume
from timing import cpus, ours, seconds
from vantrel.filters.rank import basicrank

RADIUS_2D = 7
RADIUS_3D = 3
WINDOWED_DEPTH = 16  # values per pixel that _windowed_hist writes here
FILTER_COUNT = 37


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
             lambda d, f: lambda: cv2.filter2D(d, cv2.CV_32F, _normalised(f))),
    "median": (lambda d, f: lambda: ndi.median_filter(d, footprint=f),
               lambda d, f: (lambda: cv2.medianBlur(d, f.shape[0])) if d.dtype == np.uint8
               else None),
    "sum": (lambda d, f: lambda: ndi.correlate(d, f.astype(np.float64), output=np.float64),
            lambda d, f: lambda: cv2.filter2D(d, cv2.CV_32F, f.astype(np.float32))),
}
PEER_NAMES = {
    "minimum": "scipy minimum_filter, cv2.erode",
    "maximum": "scipy maximum_filter, cv2.dilate",
    "mean": "scipy correlate (weights 1/n), cv2.filter2D",
    "median": "scipy median_filter, cv2.medianBlur (uint8 only, square window)",
    "sum": "scipy correlate (ones), cv2.filter2D (ones)",
}


def peer_runs(name, data, footprint):
    base = name.lstrip("_").removesuffix("_3D")
    scipy_peer, opencv_peer = PEERS.get(base, (None, None))
    scipy_run = scipy_peer(data, footprint) if scipy_peer else None
    opencv_run = opencv_peer(data, footprint) if opencv_peer and data.ndim == 2 else None
    return scipy_run, opencv_run


def datasets(quick):
    side = 256 if quick else 1024
    image8 = np.ascontiguousarray(sample_image()[:side, :side])
    image16 = (image8.astype(np.uint16) << 4) | (image8 & 15)
    volume = sample_volume()
    if quick:
        volume = np.ascontiguousarray(volume[:32, :32, :32])
    planar = [(f"uint8 {side}^2", image8, disk(RADIUS_2D), 256),
              (f"uint16<4096 {side}^2", image16, disk(RADIUS_2D), 4096)]
    volumetric = [(f"uint8 {volume.shape[0]}^3", volume, ball(RADIUS_3D), 256)]
    return planar, volumetric


def print_table(quick=False, repeats=3):
    """Prints the table, on one thread and on all threads."""
    planar, volumetric = datasets(quick)
    names = registered_filters()
    print(f"\nAll filter functions: {len(names)} of {FILTER_COUNT} registered. Megapixels/s; "
          f"2-D: disk r={RADIUS_2D}, 3-D: ball r={RADIUS_3D}; "
          f"_windowed_hist writes {WINDOWED_DEPTH} float32 values per pixel.")
    header = (f"{'filter':22} {'data':18} {'ours 1T':>9} {'ours all':>9} "
              f"{'scipy 1T':>9} {'scipy all':>9} {'opencv 1T':>9} {'opencv all':>10}")
    print(header)
    print("-" * len(header))
    used_peers = []
    for name in names:
        for label, data, footprint, n_bins in volumetric if name.endswith("_3D") else planar:
            megapixels = data.size / 1e6
            rates = []
            scipy_run, opencv_run = peer_runs(name, data, footprint)
            windowed = name == "_windowed_hist"
            our_run = ours(name, data, footprint, n_bins, np.float32 if windowed else None,
                           WINDOWED_DEPTH if windowed else 1)
            for run in (our_run, scipy_run, opencv_run):
                for threads in (1, None):
                    if run is None:
                        rates.append("-")
                        continue
                    with cpus(threads):
                        rates.append(f"{megapixels / seconds(run, repeats, budget=1.0):.1f}")
            base = name.lstrip("_").removesuffix("_3D")
            if base in PEER_NAMES and base not in used_peers:
                used_peers.append(base)
            print(f"{name:22} {label:18} {rates[0]:>9} {rates[1]:>9} {rates[2]:>9} {rates[3]:>9} "
                  f"{rates[4]:>9} {rates[5]:>10}", flush=True)
    for base in used_peers:
        print(f"  peers of {base}: {PEER_NAMES[base]}")
