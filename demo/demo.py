"""Runs every registered filter on the bundled sample data and writes each
result as a PNG (3-D filters: the middle plane) beside a table of timings.

Usage: python demo/demo.py [output folder, default demo-output]
"""

import os
import sys
import time

import cv2
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "bench"))
from sample_data import ball, disk, sample_image, sample_volume  # noqa: E402

from vantrel.filters.rank import basicrank  # noqa: E402


def registered_filters():
    return [name for name, value in vars(basicrank).items()
            if name.startswith("_") and hasattr(value, "__signatures__")]


def to_png(values):
    """Stretches a result onto 0..255 for viewing."""
    values = values.astype(np.float64)
    low, high = np.nanmin(values), np.nanmax(values)
    scale = 255.0 / (high - low) if high > low else 0.0
    return np.nan_to_num((values - low) * scale).astype(np.uint8)


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else "demo-output"
    os.makedirs(output, exist_ok=True)
    image, volume = sample_image(), sample_volume()
    cv2.imwrite(os.path.join(output, "input.png"), image)
    cv2.imwrite(os.path.join(output, "input_3D.png"), volume[volume.shape[0] // 2])
    print(f"{'filter':24} {'data':16} {'seconds':>8} {'MP/s':>8}  file")
    for name in registered_filters():
        three_d = name.endswith("_3D")
        data, footprint = (volume, ball(3)) if three_d else (image, disk(5))
        if name.startswith("_noise_filter"):
            # The centre's own bin is always occupied when the footprint
            # counts the centre, and every distance is then 0.
            footprint = footprint.copy()
            footprint[tuple(extent // 2 for extent in footprint.shape)] = 0
        depth = 16 if name == "_windowed_hist" else 1
        out = np.zeros(data.shape + (depth,), np.float64)
        function = getattr(basicrank, name)
        shifts = (0,) * data.ndim
        start = time.perf_counter()
        function(data, footprint, None, out, *shifts, 256)
        seconds = time.perf_counter() - start
        result = out[..., 0]
        view = result[result.shape[0] // 2] if three_d else result
        path = os.path.join(output, f"{name.lstrip('_')}.png")
        cv2.imwrite(path, to_png(view))
        label = "x".join(map(str, data.shape))
        print(f"{name:24} {label:16} {seconds:>8.3f} {data.size / 1e6 / seconds:>8.1f}  {path}")


if __name__ == "__main__":
    main()
