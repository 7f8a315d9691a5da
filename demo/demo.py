"""Runs every registered filter on the bundled sample data and writes each
result as a PNG (3-D filters: the middle plane; _windowed_hist: a plot of a
few pixels' normalised histograms) beside a table of timings, then one
contact sheet with every picture side by side, labelled.

Usage: python demo/demo.py [output folder, default demo-output]
"""

import math
import os
import sys
import time

import cv2
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "bench"))
from sample_data import ball, disk, sample_image, sample_volume  # noqa: E402

from vantrel.filters.rank import basicrank  # noqa: E402

N_BINS = 256
# _windowed_hist writes N_BINS values per pixel: it runs on the image
# subsampled by this step, and the plot shows pixels of sky, hills and forest.
HISTOGRAM_STEP = 8
PLOTTED_PIXELS = [(40, 60), (120, 128), (160, 200), (230, 100)]  # (row, column), subsampled
PLOT_COLOURS = [(40, 40, 220), (40, 170, 40), (220, 120, 30), (160, 40, 160)]  # BGR
TILE = 256


def registered_filters():
    return [name for name, value in vars(basicrank).items()
            if name.startswith("_") and hasattr(value, "__signatures__")]


def to_png(values):
    """Stretches a result onto 0..255 for viewing."""
    values = values.astype(np.float64)
    low, high = np.nanmin(values), np.nanmax(values)
    scale = 255.0 / (high - low) if high > low else 0.0
    return np.nan_to_num((values - low) * scale).astype(np.uint8)


def plot_histograms(shares, pixels):
    """Draws the normalised histograms of `pixels` (one curve each) on a white
    canvas with its axes: x the bin, y the share of the counted pixels."""
    width, height, margin = 2 * N_BINS + 60, 300, 30
    canvas = np.full((height, width, 3), 255, np.uint8)
    top = max(float(shares[row, column].max()) for row, column in pixels)
    bottom_y, left_x = height - margin, margin + 20
    cv2.line(canvas, (left_x, bottom_y), (left_x + 2 * N_BINS, bottom_y), (0, 0, 0), 1)
    cv2.line(canvas, (left_x, bottom_y), (left_x, margin), (0, 0, 0), 1)
    for colour, (row, column) in zip(PLOT_COLOURS, pixels):
        ys = bottom_y - shares[row, column] / top * (bottom_y - margin)
        points = np.stack([left_x + 2 * np.arange(N_BINS), ys], axis=1).round().astype(np.int32)
        cv2.polylines(canvas, [points], False, colour, 1, cv2.LINE_AA)
        cv2.putText(canvas, f"pixel ({row},{column})", (left_x + 10, margin + 14 + 18 * pixels.index(
            (row, column))), cv2.FONT_HERSHEY_SIMPLEX, 0.45, colour, 1, cv2.LINE_AA)
    cv2.putText(canvas, "bin", (left_x + 2 * N_BINS - 30, height - 8), cv2.FONT_HERSHEY_SIMPLEX,
                0.45, (0, 0, 0), 1, cv2.LINE_AA)
    cv2.putText(canvas, f"share (top {top:.3f})", (4, 18), cv2.FONT_HERSHEY_SIMPLEX, 0.45,
                (0, 0, 0), 1, cv2.LINE_AA)
    return canvas


def run_filter(name, image, volume):
    """The picture of one filter's result and its timing line fields."""
    function = getattr(basicrank, name)
    if name == "_windowed_hist":
        data = np.ascontiguousarray(image[::HISTOGRAM_STEP, ::HISTOGRAM_STEP])
        footprint = disk(7)
        out = np.zeros(data.shape + (N_BINS,), np.float32)
    else:
        three_d = name.endswith("_3D")
        data, footprint = (volume, ball(3)) if three_d else (image, disk(5))
        if name.startswith("_noise_filter"):
            # The centre's own bin is always occupied when the footprint
            # counts the centre, and every distance is then 0.
            footprint = footprint.copy()
            footprint[tuple(extent // 2 for extent in footprint.shape)] = 0
        out = np.zeros(data.shape + (1,), np.float64)
    start = time.perf_counter()
    function(data, footprint, None, out, *(0,) * data.ndim, N_BINS)
    seconds = time.perf_counter() - start
    if name == "_windowed_hist":
        picture = plot_histograms(out, PLOTTED_PIXELS)
    else:
        result = out[..., 0]
        picture = to_png(result[result.shape[0] // 2] if data.ndim == 3 else result)
    return picture, data, seconds


def tile(picture, label):
    """The picture scaled into a TILE x TILE square under a text label."""
    if picture.ndim == 2:
        picture = cv2.cvtColor(picture, cv2.COLOR_GRAY2BGR)
    scale = TILE / max(picture.shape[:2])
    size = (max(1, round(picture.shape[1] * scale)), max(1, round(picture.shape[0] * scale)))
    resized = cv2.resize(picture, size, interpolation=cv2.INTER_AREA)
    cell = np.full((TILE + 24, TILE, 3), 255, np.uint8)
    cell[24:24 + resized.shape[0], :resized.shape[1]] = resized
    cv2.putText(cell, label, (4, 17), cv2.FONT_HERSHEY_SIMPLEX, 0.5, (0, 0, 0), 1, cv2.LINE_AA)
    return cell


def contact_sheet(cells, columns=6, gap=6):
    rows = math.ceil(len(cells) / columns)
    height, width = cells[0].shape[:2]
    sheet = np.full((rows * (height + gap) + gap, columns * (width + gap) + gap, 3), 200, np.uint8)
    for index, cell in enumerate(cells):
        y = gap + (index // columns) * (height + gap)
        x = gap + (index % columns) * (width + gap)
        sheet[y:y + height, x:x + width] = cell
    return sheet


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else "demo-output"
    os.makedirs(output, exist_ok=True)
    image, volume = sample_image(), sample_volume()
    inputs = [("input", image), ("input_3D", volume[volume.shape[0] // 2])]
    cells = []
    for label, picture in inputs:
        cv2.imwrite(os.path.join(output, f"{label}.png"), picture)
        cells.append(tile(picture, label))
    print(f"{'filter':24} {'data':16} {'seconds':>8} {'MP/s':>8}  file")
    for name in registered_filters():
        picture, data, seconds = run_filter(name, image, volume)
        path = os.path.join(output, f"{name.lstrip('_')}.png")
        cv2.imwrite(path, picture)
        cells.append(tile(picture, name))
        label = "x".join(map(str, data.shape))
        print(f"{name:24} {label:16} {seconds:>8.3f} {data.size / 1e6 / seconds:>8.1f}  {path}")
    sheet_path = os.path.join(output, "contact_sheet.png")
    cv2.imwrite(sheet_path, contact_sheet(cells))
    print(f"contact sheet: {sheet_path}")


if __name__ == "__main__":
    main()
