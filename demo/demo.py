"""Runs every registered filter on the bundled sample data and writes each
result as a PNG (3-D filters: the middle plane; _windowed_hist: a plot of a
few pixels' normalised histograms) beside a table of timings, then one
contact sheet with every picture side by side, labelled with its input and
its range of values.

Most filters run on the whole image with a disk of radius 5, or the whole
volume with a ball of radius 3. Three get inputs of their own, on which their
result shows something: _pop a mask with holes, _noise_filter impulse noise,
_windowed_hist a subsampled image (it writes N_BINS values per pixel).

Usage: python demo/demo.py [output folder, default demo-output]
"""

import math
import os
import sys
import time
import zlib
from dataclasses import dataclass

import cv2
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "bench"))
from sample_data import ball, disk, sample_image, sample_volume  # noqa: E402

from vantrel.filters.rank import basicrank  # noqa: E402

N_BINS = 256
DEFAULT_RADIUS = {2: 5, 3: 3}
# _windowed_hist and the 2-D noise filter run on the image subsampled by this
# step: 256x256 pixels, shown one to one, so that single pixels stay visible.
SUBSAMPLE_STEP = 8
PLOTTED_PIXELS = [(40, 60), (120, 128), (160, 200), (230, 100)]  # (row, column), subsampled
PLOT_COLOURS = [(40, 40, 220), (40, 170, 40), (220, 120, 30), (160, 40, 160)]  # BGR
# Population: a mask with round holes on a grid (3-D: balls centred on the
# middle plane) in a few sizes, and a footprint as large as the largest hole,
# so that the count visibly drops near each hole and at the image's edges.
POP_HOLES = {2: dict(spacing=256, radii=(10, 30, 60), footprint_radius=64),
             3: dict(spacing=43, radii=(3, 6, 11), footprint_radius=9)}
# Noise filter: this share of the pixels set to random values. Salt and
# pepper would stay dark: where no bin below (above) the centre value is
# occupied, the filter measures the distance to bin 0 (the top bin), which is
# 0 for a centre value of 0 (255).
IMPULSE_SHARE = 0.02
IMPULSE_SEED = zlib.crc32(b"demo impulse noise")
UNITS = {"_entropy": "bits", "_pop": "pixels", "_gradient": "bins", "_noise_filter": "bins"}
# Pairs whose pictures are compared; the sheet says when they are identical.
TWINS = {"_majority": "_modal", "_majority_3D": "_modal_3D"}
TILE = 256
LINE = 17  # pixels per text line of a tile
FONT = cv2.FONT_HERSHEY_SIMPLEX


@dataclass
class FilterInput:
    """What one filter runs on; `note` says how it differs from the sample."""
    data: np.ndarray
    footprint: np.ndarray
    footprint_name: str
    note: str = ""
    mask: np.ndarray | None = None
    out_depth: int = 1


def registered_filters():
    return [name for name, value in vars(basicrank).items()
            if name.startswith("_") and hasattr(value, "__signatures__")]


def base_name(name):
    return name[:-len("_3D")] if name.endswith("_3D") else name


def footprint(ndim, radius, with_centre=True):
    """A disk (2-D) or ball (3-D) and its name, optionally without its centre."""
    shape = disk(radius) if ndim == 2 else ball(radius)
    name = f"{'disk' if ndim == 2 else 'ball'} r={radius}"
    if not with_centre:
        shape[(radius,) * ndim] = 0
        name += " without centre"
    return shape, name


def mask_with_holes(shape, spacing, radii):
    """1 everywhere but round holes on a grid of `spacing` (3-D: balls centred
    on the middle plane), whose radii cycle through `radii` along each
    diagonal of the grid."""
    index = np.ogrid[tuple(slice(0, extent) for extent in shape)]
    rows, columns = index[-2:]
    distance2 = ((rows % spacing) - spacing // 2) ** 2 + ((columns % spacing) - spacing // 2) ** 2
    if len(shape) == 3:
        distance2 = distance2 + (index[0] - shape[0] // 2) ** 2
    radius = np.asarray(radii)[(rows // spacing + columns // spacing) % len(radii)]
    return (distance2 > radius ** 2).astype(np.uint8)


def with_impulses(data):
    """`data` with IMPULSE_SHARE of its pixels set to random values (seeded)."""
    rng = np.random.default_rng(IMPULSE_SEED)
    noisy = data.copy()
    hit = rng.random(data.shape) < IMPULSE_SHARE
    noisy[hit] = rng.integers(0, N_BINS, int(hit.sum()))
    return noisy


def subsampled(image):
    return np.ascontiguousarray(image[::SUBSAMPLE_STEP, ::SUBSAMPLE_STEP])


def sample_input(data):
    return FilterInput(data, *footprint(data.ndim, DEFAULT_RADIUS[data.ndim]))


def pop_input(data):
    holes = POP_HOLES[data.ndim]
    return FilterInput(data, *footprint(data.ndim, holes["footprint_radius"]),
                       f"mask with holes r={', '.join(map(str, holes['radii']))}",
                       mask=mask_with_holes(data.shape, holes["spacing"], holes["radii"]))


def noise_input(data):
    # The centre's own bin is always occupied when the footprint counts the
    # centre, and every distance is then 0.
    note = f"{IMPULSE_SHARE:.0%} impulses"
    if data.ndim == 2:
        data, note = subsampled(data), f"subsampled 1:{SUBSAMPLE_STEP}, {note}"
    return FilterInput(with_impulses(data),
                       *footprint(data.ndim, DEFAULT_RADIUS[data.ndim], with_centre=False), note)


def histogram_input(image):
    return FilterInput(subsampled(image), *footprint(2, 7), f"subsampled 1:{SUBSAMPLE_STEP}",
                       out_depth=N_BINS)


INPUTS = {"_pop": pop_input, "_noise_filter": noise_input, "_windowed_hist": histogram_input}


def shown_values(values):
    """The 2-D values a picture shows: 3-D data by its middle plane."""
    return values[values.shape[0] // 2] if values.ndim == 3 else values


def format_range(low, high):
    """The two ends, whole numbers without decimals, others with the fewest
    decimals (1 to 6) that tell them apart."""
    for decimals in range(1, 7):
        if round(low, decimals) != round(high, decimals):
            break
    return [f"{value:.0f}" if value == round(value) else f"{value:.{decimals}f}"
            for value in (low, high)]


def to_picture(values, unit=""):
    """The values on 0..255, lowest black and highest white (all grey when
    they are all equal), and the text that says so."""
    values = values.astype(np.float64)
    low, high = float(values.min()), float(values.max())
    suffix = f" {unit}" if unit else ""
    if high == low:
        return np.full(values.shape, 128, np.uint8), f"every value {low:g}{suffix} (grey)"
    picture = np.round((values - low) * (255.0 / (high - low))).astype(np.uint8)
    low_text, high_text = format_range(low, high)
    return picture, f"{low_text} .. {high_text}{suffix}"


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
            (row, column))), FONT, 0.45, colour, 1, cv2.LINE_AA)
    cv2.putText(canvas, "bin", (left_x + 2 * N_BINS - 30, height - 8), FONT, 0.45, (0, 0, 0), 1,
                cv2.LINE_AA)
    cv2.putText(canvas, f"share (top {top:.3f})", (4, 18), FONT, 0.45, (0, 0, 0), 1, cv2.LINE_AA)
    return canvas


def run_filter(name, filter_input):
    """The result of one filter on its input, and the seconds it took."""
    function = getattr(basicrank, name)
    data = filter_input.data
    out = np.zeros(data.shape + (filter_input.out_depth,), np.float64)
    start = time.perf_counter()
    function(data, filter_input.footprint, filter_input.mask, out, *(0,) * data.ndim, N_BINS)
    return out, time.perf_counter() - start


def result_picture(name, filter_input, out):
    """The picture of one filter's result, its label lines and its caption."""
    lines = [name, filter_input.footprint_name] + [filter_input.note] * bool(filter_input.note)
    if name == "_windowed_hist":
        lines[-1] += f", {len(PLOTTED_PIXELS)} pixels"
        return plot_histograms(out, PLOTTED_PIXELS), lines, "share of each bin, per pixel"
    picture, caption = to_picture(shown_values(out[..., 0]), UNITS.get(base_name(name), ""))
    return picture, lines, caption


def tile(picture, lines, caption):
    """The picture scaled into a TILE x TILE square, its label lines above it
    and the caption below it."""
    if picture.ndim == 2:
        picture = cv2.cvtColor(picture, cv2.COLOR_GRAY2BGR)
    scale = TILE / max(picture.shape[:2])
    size = (max(1, round(picture.shape[1] * scale)), max(1, round(picture.shape[0] * scale)))
    resized = cv2.resize(picture, size, interpolation=cv2.INTER_AREA)
    header = 3 * LINE + 4
    cell = np.full((header + TILE + LINE + 4, TILE, 3), 255, np.uint8)
    cell[header:header + resized.shape[0], :resized.shape[1]] = resized
    for index, line in enumerate(lines):
        cv2.putText(cell, line, (4, LINE * (index + 1)), FONT, 0.5 if index == 0 else 0.45,
                    (0, 0, 0), 1, cv2.LINE_AA)
    cv2.putText(cell, caption, (4, header + TILE + LINE), FONT, 0.45, (0, 0, 0), 1, cv2.LINE_AA)
    return cell


def contact_sheet(cells, notes, columns=6, gap=6):
    """The cells in a grid under a title and the note lines."""
    rows = math.ceil(len(cells) / columns)
    height, width = cells[0].shape[:2]
    top = gap + 34 + 22 * len(notes)
    sheet = np.full((top + rows * (height + gap), columns * (width + gap) + gap, 3), 200, np.uint8)
    cv2.putText(sheet, "vantrel rank filters on the bundled sample data", (gap, 30), FONT, 0.8,
                (0, 0, 0), 2, cv2.LINE_AA)
    for index, note in enumerate(notes):
        cv2.putText(sheet, note, (gap, 30 + 24 * (index + 1)), FONT, 0.55, (0, 0, 0), 1,
                    cv2.LINE_AA)
    for index, cell in enumerate(cells):
        y = top + (index // columns) * (height + gap)
        x = gap + (index % columns) * (width + gap)
        sheet[y:y + height, x:x + width] = cell
    return sheet


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else "demo-output"
    os.makedirs(output, exist_ok=True)
    image, volume = sample_image(), sample_volume()
    samples = {2: (image, "landscape"), 3: (volume, "blobs")}
    cells = []
    for label, (data, sample_name) in (("input", samples[2]), ("input_3D", samples[3])):
        picture, caption = to_picture(shown_values(data))
        cv2.imwrite(os.path.join(output, f"{label}.png"), picture)
        cells.append(tile(picture, [label, f"{sample_name} {'x'.join(map(str, data.shape))}"],
                          caption))

    threads = len(os.sched_getaffinity(0))
    print(f"threads: up to {threads}, the CPUs this process may use (fewer on small images)")
    print(f"{'filter':20} {'size':11} {'footprint':24} {'seconds':>7} {'MP/s':>6}  input")
    twin_results, identical = {}, []
    for name in registered_filters():
        data, sample_name = samples[3 if name.endswith("_3D") else 2]
        filter_input = INPUTS.get(base_name(name), sample_input)(data)
        out, seconds = run_filter(name, filter_input)
        picture, lines, caption = result_picture(name, filter_input, out)
        if name in TWINS.values():
            twin_results[name] = out
        elif name in TWINS and np.array_equal(out, twin_results[TWINS[name]]):
            identical.append(f"{TWINS[name]} = {name}")
            lines.append(f"identical to {TWINS[name]}")
        cv2.imwrite(os.path.join(output, f"{name.lstrip('_')}.png"), picture)
        cells.append(tile(picture, lines, caption))
        data = filter_input.data
        size = "x".join(map(str, data.shape))
        described = ", ".join(filter(None, [sample_name, filter_input.note]))
        print(f"{name:20} {size:11} {filter_input.footprint_name:24} {seconds:>7.3f} "
              f"{data.size / 1e6 / seconds:>6.1f}  {described}")

    notes = ["each picture: its lowest value black, its highest white (the range under it); "
             "3-D: the middle plane"]
    if identical:
        notes.append("identical pictures (the same bin on every histogram): "
                     + ", ".join(identical))
        print(notes[-1])
    cv2.imwrite(os.path.join(output, "contact_sheet.png"), contact_sheet(cells, notes))
    print(f"pictures in {output}/: <filter>.png for each filter, input.png, input_3D.png, "
          "contact_sheet.png")


if __name__ == "__main__":
    main()
