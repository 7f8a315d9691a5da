"""Times our minimum and maximum filters beside the peers that users pick
instead (scipy.ndimage and OpenCV), on the same data and footprints; then our
mean and our median beside theirs (mean_comparison.py, median_comparison.py);
ends with one table of every registered filter function.

Prints megapixels per second and the ratio ours / peer, on one thread and on
all threads, and checks that the interior of each result agrees with the
peer's (borders differ by design: we count only pixels inside the image).

One thread is obtained by restricting the process to one CPU: the engine
runs as many threads as the CPUs the process may use.
"""

import os

# NumPy's BLAS threads spin while idle; none of the filters here use BLAS, and
# on a one-CPU run the spinning threads would steal that CPU.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import argparse  # noqa: E402
import sys  # noqa: E402

import numpy as np  # noqa: E402
import scipy.ndimage as ndi  # noqa: E402

import cv2  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sample_data import ball, disk, sample_image, sample_volume  # noqa: E402
import all_filters_table  # noqa: E402
import mean_comparison  # noqa: E402
import median_comparison  # noqa: E402
from timing import cpus, ours, seconds  # noqa: E402


def scipy_peer(name, data, footprint):
    function = ndi.minimum_filter if name == "minimum" else ndi.maximum_filter
    return lambda: function(data, footprint=footprint)


def opencv_peer(name, data, footprint):
    function = cv2.erode if name == "minimum" else cv2.dilate
    return lambda: function(data, footprint, borderType=cv2.BORDER_REPLICATE)


def interior(array, radius):
    index = tuple(slice(radius, extent - radius) for extent in array.shape)
    return array[index]


def cases(quick):
    image8 = sample_image()
    image16 = (image8.astype(np.uint16) << 4) | (image8 & 15)
    volume = sample_volume()
    radii_2d = [1, 3, 7, 15]
    radii_3d = [1, 3, 5]
    if quick:
        image8, image16, volume = (np.ascontiguousarray(a) for a in (
            image8[:512, :512], image16[:512, :512], volume[:48, :48, :48]))
    for radius in radii_2d:
        yield "uint8 2048x2048" if not quick else "uint8 512x512", image8, disk(radius), radius, 256
    for radius in radii_2d:
        yield "uint16<4096 2048x2048" if not quick else "uint16 512x512", image16, disk(radius), radius, 4096
    for radius in radii_3d:
        yield "uint8 128^3" if not quick else "uint8 48^3", volume, ball(radius), radius, 256


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--quick", action="store_true", help="small data, for a smoke run")
    args = parser.parse_args()

    header = (f"{'filter':8} {'data':22} {'r':>2} {'threads':>7} {'ours MP/s':>10} "
              f"{'scipy MP/s':>10} {'ours/scipy':>10} {'opencv MP/s':>11} {'ours/opencv':>11} agree")
    print(header)
    print("-" * len(header))
    for label, data, footprint, radius, n_bins in cases(args.quick):
        for name in ("minimum", "maximum"):
            for threads in (1, None):
                with cpus(threads) as used:
                    megapixels = data.size / 1e6
                    ours_run = ours(f"_{name}", data, footprint, n_bins)
                    t_ours = seconds(ours_run, args.repeats)
                    scipy_run = scipy_peer(name, data, footprint)
                    t_scipy = seconds(scipy_run, args.repeats)
                    agree = np.array_equal(interior(ours_run(), radius),
                                           interior(scipy_run(), radius))
                    row = (f"{name:8} {label:22} {radius:>2} {used:>7} {megapixels / t_ours:>10.1f} "
                           f"{megapixels / t_scipy:>10.1f} {t_scipy / t_ours:>10.2f}")
                    if data.ndim == 2:
                        cv_run = opencv_peer(name, data, footprint)
                        t_cv = seconds(cv_run, args.repeats)
                        agree &= np.array_equal(interior(ours_run(), radius),
                                                interior(cv_run(), radius))
                        row += f" {megapixels / t_cv:>11.1f} {t_cv / t_ours:>11.2f}"
                    else:
                        row += f" {'-':>11} {'-':>11}"
                    print(row + f" {'yes' if agree else 'NO'}", flush=True)
    mean_comparison.run(args.quick, args.repeats)
    median_comparison.run(args.repeats, args.quick)
    all_filters_table.print_table(quick=args.quick)


if __name__ == "__main__":
    main()
