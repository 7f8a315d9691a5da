"""The filters against the NumPy reference on random images, footprints,
masks and shifts, for every signature key, in 2-D and 3-D."""

import zlib

import numpy as np
import pytest

from vantrel.filters.rank import basicrank

import reference
from filter_table import ROWS, dimension_of


def base_name(name):
    return name.removeprefix("_").removesuffix("_3D")


# The table's filters by base name, in definition order, so that a filter added
# to the table is compared too: those with a 3-D form, and those with only a
# 2-D form (windowed_hist, which writes every value of each output pixel).
WITH_3D_FORM = {base_name(name) for name, _ in ROWS if dimension_of(name) == 3}
BASE_NAMES = list(dict.fromkeys(base_name(name) for name, _ in ROWS))
FILTERS = [name for name in BASE_NAMES if name in WITH_3D_FORM]
FILTERS_2D_ONLY = [name for name in BASE_NAMES if name not in WITH_3D_FORM]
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


def hard_case(rng, dimension, image_type, out_type):
    """Values the distribution kernels find hard: the full 8-bit range, 12-bit
    values with 4096 bins, footprints large enough for large counts and many
    occupied bins, and values clustered so that counts repeat."""
    shape = (20, 23) if dimension == 2 else (7, 8, 9)
    footprint = np.ones((9, 11) if dimension == 2 else (5, 5, 6), np.uint8)
    footprint.flat[rng.integers(0, footprint.size, size=4)] = 0
    n_bins = 256 if image_type is np.uint8 else 4096
    spread = int(rng.choice([4, 40, n_bins]))
    base = rng.integers(0, n_bins - spread + 1)
    image = (base + rng.integers(0, spread, size=shape)).astype(image_type)
    image.flat[rng.integers(0, image.size, size=3)] = [0, n_bins - 1, n_bins // 2]
    mask = None if rng.random() < 0.5 else (rng.random(shape) < 0.9).astype(np.uint8)
    out = (rng.random(shape + (2,)) * 200).astype(out_type)
    shifts = tuple(int(s) for s in rng.integers(-2, 3, size=dimension))
    return image, footprint, mask, out, shifts, n_bins


def case_seed(*parts):
    return zlib.crc32("/".join(map(str, parts)).encode())


def expect_reference(name, image, footprint, mask, out, shifts, n_bins):
    """Runs the filter `name` (its 3-D form for a volume) into `out` and
    requires what the reference writes. `shifts` are in axis order; the call
    takes shift_x, shift_y[, shift_z], the reverse."""
    if not hasattr(reference, name):
        pytest.fail(f"reference.py has no reference function for the filter {name}")
    expected = reference.run(getattr(reference, name), image, footprint, mask, out, shifts, n_bins)
    function = getattr(basicrank, f"_{name}" + ("_3D" if image.ndim == 3 else ""))
    function(image, footprint, mask, out, *reversed(shifts), n_bins)
    np.testing.assert_array_equal(out, expected, err_msg=f"out_depth {out.shape[-1]}")


@pytest.mark.parametrize("dimension", [2, 3])
@pytest.mark.parametrize("key", reference.KEYS)
@pytest.mark.parametrize("name", FILTERS)
def test_filter_matches_reference(name, key, dimension):
    image_name, out_name = key.split("|")
    rng = np.random.default_rng(case_seed(name, key, dimension))
    for _ in range(CASES_PER_KEY):
        expect_reference(name, *random_case(rng, dimension, reference.IMAGE_TYPES[image_name],
                                            reference.OUT_TYPES[out_name]))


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
    rng = np.random.default_rng(case_seed("wide", name, key, dimension))
    expect_reference(name, *wide_value_case(rng, dimension, reference.IMAGE_TYPES[image_name],
                                            reference.OUT_TYPES[out_name]))


@pytest.mark.parametrize("name", FILTERS)
def test_large_shift_moves_the_centre_outside_the_footprint(name):
    rng = np.random.default_rng(7)
    image = rng.integers(0, 50, size=(12, 15)).astype(np.uint8)
    out = np.zeros(image.shape + (1,), np.float64)
    expect_reference(name, image, np.ones((3, 3), np.uint8), None, out, (-5, 4), 50)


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


@pytest.mark.parametrize("dimension", [2, 3])
@pytest.mark.parametrize("key", ["uint8_t|float64_t", "uint16_t|float32_t", "uint16_t|uint8_t"])
@pytest.mark.parametrize("name", FILTERS)
def test_filter_matches_reference_on_hard_values(name, key, dimension):
    image_name, out_name = key.split("|")
    rng = np.random.default_rng(case_seed("hard", name, key, dimension))
    for _ in range(2):
        expect_reference(name, *hard_case(rng, dimension, reference.IMAGE_TYPES[image_name],
                                          reference.OUT_TYPES[out_name]))


def windowed_depths(n_bins):
    """out_depth 1, fewer than n_bins, n_bins, and more than n_bins."""
    return sorted({1, max(1, n_bins // 2), n_bins, n_bins + 3})


@pytest.mark.parametrize("key", reference.KEYS)
@pytest.mark.parametrize("name", FILTERS_2D_ONLY)
def test_every_value_matches_reference(name, key):
    image_name, out_name = key.split("|")
    rng = np.random.default_rng(case_seed(name, key))
    for _ in range(CASES_PER_KEY):
        image, footprint, mask, _, shifts, n_bins = random_case(
            rng, 2, reference.IMAGE_TYPES[image_name], reference.OUT_TYPES[out_name])
        n_bins = min(n_bins, 64)
        image = np.minimum(image, n_bins - 1).astype(image.dtype)
        for depth in windowed_depths(n_bins):
            out = (rng.random(image.shape + (depth,)) * 200).astype(reference.OUT_TYPES[out_name])
            expect_reference(name, image, footprint, mask, out, shifts, n_bins)


def test_windowed_hist_shares_sum_to_one_and_integer_outs_mark_uniform_pixels():
    image = np.array([[3, 3, 3, 3], [3, 3, 3, 1], [0, 2, 3, 3]], np.uint8)
    footprint = np.ones((3, 3), np.uint8)
    shares = np.zeros(image.shape + (4,))
    basicrank._windowed_hist(image, footprint, None, shares, 0, 0, 4)
    np.testing.assert_allclose(shares.sum(axis=-1), 1.0)
    np.testing.assert_array_equal(shares[0, 0], [0, 0, 0, 1])  # 4 pixels, all 3s
    marks = np.zeros(image.shape + (4,), np.uint8)
    basicrank._windowed_hist(image, footprint, None, marks, 0, 0, 4)
    np.testing.assert_array_equal(marks, (shares == 1.0).astype(np.uint8))


def test_windowed_hist_has_no_3d_form():
    assert not hasattr(basicrank, "_windowed_hist_3D")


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


@pytest.mark.parametrize("case", range(len(HARD_CASES)), ids=[c[0] for c in HARD_CASES])
@pytest.mark.parametrize("name", FILTERS)
def test_hard_values_match_reference(name, case):
    label, dimension, image, footprint, mask, n_bins = HARD_CASES[case]
    for out_type in reference.OUT_TYPES.values():
        out = np.full(image.shape + (2,), 7, out_type)
        expect_reference(name, image, footprint, mask, out, (0,) * dimension, n_bins)
