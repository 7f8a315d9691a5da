"""The filters against the NumPy reference on random images, footprints,
masks and shifts, for every signature key, in 2-D and 3-D."""

import zlib

import numpy as np
import pytest

from vantrel.filters.rank import basicrank

import reference

FILTERS = ["autolevel", "minimum", "maximum", "gradient", "enhance_contrast", "equalize",
           "noise_filter", "mean", "subtract_mean", "threshold"]
CASES_PER_KEY = 3


def random_case(rng, dimension, image_type, out_type):
    shape = tuple(rng.integers(1, 9 if dimension == 3 else 17, size=dimension))
    footprint_shape = tuple(rng.integers(0 if rng.random() < 0.1 else 1, 6, size=dimension))
    n_bins = int(rng.integers(1, 40)) if image_type is np.uint8 else int(rng.integers(1, 700))
    top = n_bins if rng.random() < 0.7 else max(1, n_bins // 3)
    image = rng.integers(0, top, size=shape).astype(image_type)
    footprint = (rng.random(footprint_shape) < 0.6).astype(np.uint8)
    mask = None if rng.random() < 0.3 else (rng.random(shape) < 0.8).astype(np.uint8)
    depth = int(rng.integers(1, 4))
    out = (rng.random(shape + (depth,)) * 200).astype(out_type)
    shifts = tuple(int(s) for s in rng.integers(-3, 4, size=dimension))
    return image, footprint, mask, out, shifts, n_bins


@pytest.mark.parametrize("dimension", [2, 3])
@pytest.mark.parametrize("key", reference.KEYS)
@pytest.mark.parametrize("name", FILTERS)
def test_filter_matches_reference(name, key, dimension):
    image_name, out_name = key.split("|")
    function = getattr(basicrank, f"_{name}" + ("_3D" if dimension == 3 else ""))
    kernel = getattr(reference, name)
    rng = np.random.default_rng(zlib.crc32(f"{name}/{key}/{dimension}".encode()))
    for _ in range(CASES_PER_KEY):
        image, footprint, mask, out, shifts, n_bins = random_case(
            rng, dimension, reference.IMAGE_TYPES[image_name], reference.OUT_TYPES[out_name])
        expected = reference.run(kernel, image, footprint, mask, out, shifts, n_bins)
        # The call takes shift_x, shift_y[, shift_z]: the reverse of axis order.
        function(image, footprint, mask, out, *reversed(shifts), n_bins)
        np.testing.assert_array_equal(out, expected)


def wide_value_case(rng, dimension, image_type, out_type):
    """Values that stress the sums and the output conversions: the full 8-bit
    range, or 12-bit values in 4096 bins, under footprints large enough that
    counts and sums get large and the occupied bins lie far apart."""
    shape = (24, 24) if dimension == 2 else (9, 9, 9)
    n_bins = 256 if image_type is np.uint8 else 4096
    image = rng.integers(0, n_bins, size=shape).astype(image_type)
    image[rng.random(shape) < 0.2] = n_bins - 1
    footprint = (rng.random((15, 15) if dimension == 2 else (7, 7, 7)) < 0.7).astype(np.uint8)
    mask = (rng.random(shape) < 0.9).astype(np.uint8)
    out = np.zeros(shape + (1,), out_type)
    shifts = tuple(int(s) for s in rng.integers(-2, 3, size=dimension))
    # No pixel counts itself, so that its own bin may be empty.
    footprint[tuple(extent // 2 + shift for extent, shift in zip(footprint.shape, shifts))] = 0
    return image, footprint, mask, out, shifts, n_bins


@pytest.mark.parametrize("dimension", [2, 3])
@pytest.mark.parametrize("key", reference.KEYS)
@pytest.mark.parametrize("name", FILTERS)
def test_filter_matches_reference_on_wide_values(name, key, dimension):
    image_name, out_name = key.split("|")
    function = getattr(basicrank, f"_{name}" + ("_3D" if dimension == 3 else ""))
    rng = np.random.default_rng(zlib.crc32(f"wide/{name}/{key}/{dimension}".encode()))
    image, footprint, mask, out, shifts, n_bins = wide_value_case(
        rng, dimension, reference.IMAGE_TYPES[image_name], reference.OUT_TYPES[out_name])
    expected = reference.run(getattr(reference, name), image, footprint, mask, out, shifts, n_bins)
    function(image, footprint, mask, out, *reversed(shifts), n_bins)
    np.testing.assert_array_equal(out, expected)


@pytest.mark.parametrize("name", FILTERS)
def test_large_shift_moves_the_centre_outside_the_footprint(name):
    rng = np.random.default_rng(7)
    image = rng.integers(0, 50, size=(12, 15)).astype(np.uint8)
    footprint = np.ones((3, 3), np.uint8)
    out = np.zeros(image.shape + (1,), np.float64)
    shifts = (-5, 4)  # (shift_y, shift_x)
    expected = reference.run(getattr(reference, name), image, footprint, None, out, shifts, 50)
    getattr(basicrank, f"_{name}")(image, footprint, None, out, shifts[1], shifts[0], 50)
    np.testing.assert_array_equal(out, expected)


def test_autolevel_uint8_image_into_float64_out():
    image = np.array([[10, 20, 15], [0, 30, 12]], np.uint8)
    footprint = np.ones((3, 3), np.uint8)
    out = np.full((2, 3, 1), -7.0)
    basicrank._autolevel(image, footprint, None, out, 0, 0, 256)
    expected = reference.run(reference.autolevel, image, footprint, None,
                             np.full((2, 3, 1), -7.0), (0, 0), 256)
    np.testing.assert_array_equal(out, expected)


@pytest.mark.parametrize("name", FILTERS)
def test_only_the_first_value_of_a_deep_out_changes(name):
    rng = np.random.default_rng(3)
    image = rng.integers(0, 200, size=(9, 10)).astype(np.uint16)
    out = rng.random((9, 10, 3)) + 5
    before = out.copy()
    getattr(basicrank, f"_{name}")(image, np.ones((3, 3), np.uint8), None, out, 0, 0, 200)
    np.testing.assert_array_equal(out[..., 1:], before[..., 1:])
