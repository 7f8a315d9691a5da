"""The filters against the NumPy reference on random images, footprints,
masks and shifts, for every signature key, in 2-D and 3-D."""

import zlib

import numpy as np
import pytest

from vantrel.filters.rank import basicrank

import reference

FILTERS = ["autolevel", "minimum", "maximum", "gradient", "sum", "pop", "geometric_mean", "median",
           "modal", "majority"]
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


def hard_cases():
    """(label, dimension, image, footprint, mask, n_bins): full 8-bit range,
    12-bit and 16-bit values, footprints large enough for large counts."""
    rng = np.random.default_rng(1014)
    y, x = np.mgrid[-5:6, -5:6]
    disk = (x * x + y * y <= 25).astype(np.uint8)
    z, y, x = np.mgrid[-3:4, -3:4, -3:4]
    ball = (x * x + y * y + z * z <= 9).astype(np.uint8)
    smooth = np.add.outer(np.arange(22), np.arange(22)) * 6
    return [
        ("8-bit full range", 2, rng.integers(0, 256, (22, 22)).astype(np.uint8), disk, None, 256),
        ("8-bit ramp with mask", 2, smooth.astype(np.uint8), disk,
         (rng.random((22, 22)) < 0.7).astype(np.uint8), 256),
        ("8-bit few values", 2, rng.choice([0, 255], (20, 20)).astype(np.uint8), disk, None, 256),
        ("12-bit", 2, rng.integers(0, 4096, (18, 18)).astype(np.uint16), disk, None, 4096),
        ("16-bit", 2, rng.integers(0, 65536, (8, 9)).astype(np.uint16),
         np.ones((5, 5), np.uint8), None, 65536),
        ("8-bit volume", 3, rng.integers(0, 256, (9, 9, 9)).astype(np.uint8), ball, None, 256),
        ("12-bit volume", 3, rng.integers(0, 4096, (7, 7, 7)).astype(np.uint16), ball, None, 4096),
    ]


HARD_CASES = hard_cases()
NEW_FILTERS = ["sum", "pop", "geometric_mean", "median", "modal", "majority"]


@pytest.mark.parametrize("case", range(len(HARD_CASES)), ids=[c[0] for c in HARD_CASES])
@pytest.mark.parametrize("name", NEW_FILTERS)
def test_hard_values_match_reference(name, case):
    label, dimension, image, footprint, mask, n_bins = HARD_CASES[case]
    function = getattr(basicrank, f"_{name}" + ("_3D" if dimension == 3 else ""))
    shifts = (0,) * dimension
    for out_type in reference.OUT_TYPES.values():
        out = np.full(image.shape + (2,), 7, out_type)
        expected = reference.run(getattr(reference, name), image, footprint, mask, out, shifts,
                                 n_bins)
        function(image, footprint, mask, out, *shifts, n_bins)
        np.testing.assert_array_equal(out, expected)
