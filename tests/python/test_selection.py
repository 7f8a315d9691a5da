"""Selection of the typed entry that a filter function calls: element types of
`image` and `out` from NumPy's metadata or from trial views, and the errors
of a failed selection; indexing and binding of filter functions."""

import contextlib
import os
import pathlib
import subprocess
import sys
import textwrap
import traceback
import types

import numpy as np
import pytest

import vantrel
from vantrel.filters.rank import basicrank

AMBIGUOUS = "Function call with ambiguous argument types"
NO_MATCH = "No matching signature found"
SELECTION_ENTRY = "vantrel.filters.rank.basicrank.select_signature"


@contextlib.contextmanager
def recording(function):
    """Puts recorders in place of the typed entries of `function` for a while;
    yields the list of (key, args, kwargs) of the calls they receive."""
    table = function.__signatures__
    saved = dict(table)
    calls = []
    for key in saved:
        table[key] = lambda *args, _key=key, **kwargs: calls.append((_key, args, kwargs))
    try:
        yield calls
    finally:
        table.update(saved)


def selected_key(function, *args, **kwargs):
    with recording(function) as calls:
        function(*args, **kwargs)
    assert len(calls) == 1
    return calls[0][0]


def selection_error(function, *args, **kwargs):
    """The TypeError of a failed selection, after checking its traceback entry."""
    with recording(function) as calls, pytest.raises(Exception) as raised:
        function(*args, **kwargs)
    assert calls == []
    line = function.__code__.co_firstlineno
    frames = traceback.extract_tb(raised.value.__traceback__)
    entries = [(frame.name, frame.lineno) for frame in frames]
    assert [entry for entry in entries if entry[0] == SELECTION_ENTRY] == [(SELECTION_ENTRY, line)]
    # Below the selection's entry only frames of code it called (here: this file's).
    below = frames[entries.index((SELECTION_ENTRY, line)) + 1:]
    assert all(frame.filename == __file__ for frame in below)
    return raised.value


def zeros(dtype, axes, **options):
    return np.zeros((3,) * axes, dtype, **options)


def strided(dtype, axes):
    """A view that is not C-contiguous."""
    return np.zeros((3,) * (axes - 1) + (6,), dtype)[..., ::2]


def read_only(array):
    array.flags.writeable = False
    return array


class Subclass(np.ndarray):
    pass


def call_2d(image, out):
    return (image, None, None, out, 0, 0, 256)


IMAGE_TYPES = [(np.uint8, "uint8_t"), (np.uint16, "uint16_t")]
OUT_TYPES = [(np.uint8, "uint8_t"), (np.uint16, "uint16_t"), (np.float32, "float32_t"),
             (np.float64, "float64_t")]


@pytest.mark.parametrize("image_type,image_name", IMAGE_TYPES)
@pytest.mark.parametrize("out_type,out_name", OUT_TYPES)
@pytest.mark.parametrize("function,axes", [(basicrank._autolevel, 2), (basicrank._autolevel_3D, 3)])
def test_numpy_arrays_select_the_key_of_their_element_types(function, axes, image_type, image_name,
                                                            out_type, out_name):
    args = [zeros(image_type, axes), None, None, zeros(out_type, axes + 1)] + [0] * (axes + 1)
    assert selected_key(function, *args) == f"{image_name}|{out_name}"


# (case, image, out, selected key or TypeError text) for the 2-D filter functions.
SELECTION_CASES = [
    # NumPy arrays are named from dtype and ndim, whatever their layout.
    ("bool image", zeros(bool, 2), zeros(np.float64, 3), "uint8_t|float64_t"),
    ("read-only image", read_only(zeros(np.uint16, 2)), zeros(np.uint8, 3), "uint16_t|uint8_t"),
    ("strided image", strided(np.uint16, 2), zeros(np.uint8, 3), "uint16_t|uint8_t"),
    ("big-endian image", zeros(">u2", 2), zeros(np.uint8, 3), "uint16_t|uint8_t"),
    ("strided subclass", strided(np.uint8, 2).view(Subclass), zeros(np.float32, 3),
     "uint8_t|float32_t"),
    ("big-endian out", zeros(np.uint8, 2), zeros(">f8", 3), "uint8_t|float64_t"),
    # ... but a bool array only through its trial view, which needs C order.
    ("strided bool image", strided(bool, 2), zeros(np.float64, 3), AMBIGUOUS),
    # Signed, float and wrongly shaped arrays are never named.
    ("int8 image", zeros(np.int8, 2), zeros(np.float64, 3), AMBIGUOUS),
    ("int16 image", zeros(np.int16, 2), zeros(np.float64, 3), AMBIGUOUS),
    ("int8 image and out", zeros(np.int8, 2), zeros(np.int8, 3), NO_MATCH),
    ("image with 3 axes", zeros(np.uint8, 3), zeros(np.float64, 3), AMBIGUOUS),
    ("float32 image", zeros(np.float32, 2), zeros(np.float64, 3), AMBIGUOUS),
    ("float16 out", zeros(np.uint8, 2), zeros(np.float16, 3), AMBIGUOUS),
    ("int32 out", zeros(np.uint8, 2), zeros(np.int32, 3), AMBIGUOUS),
    ("uint32 out", zeros(np.uint8, 2), zeros(np.uint32, 3), AMBIGUOUS),
    ("out with 2 axes", zeros(np.uint8, 2), zeros(np.float64, 2), AMBIGUOUS),
    # Other buffers are named by their trial views: C order and format.
    ("read-only memoryview", memoryview(bytes(6)).cast("B", (2, 3)),
     memoryview(bytearray(48)).cast("d", (2, 3, 1)), "uint8_t|float64_t"),
    ("uint16 memoryview", memoryview(zeros(np.uint16, 2)), zeros(np.float32, 3),
     "uint16_t|float32_t"),
    ("strided memoryview", memoryview(strided(np.uint8, 2)), zeros(np.float64, 3), AMBIGUOUS),
    ("big-endian memoryview", memoryview(zeros(">u2", 2)), zeros(np.float64, 3), AMBIGUOUS),
    ("one-axis buffer", bytearray(9), zeros(np.float64, 3), AMBIGUOUS),
    ("no buffer", object(), zeros(np.float64, 3), AMBIGUOUS),
    ("no buffers", object(), object(), NO_MATCH),
    # None passes the first trial.
    ("None and None", None, None, "uint8_t|uint8_t"),
    ("None image", None, zeros(np.float32, 3), "uint8_t|float32_t"),
    ("None out", zeros(np.uint16, 2), None, "uint16_t|uint8_t"),
]


@pytest.mark.parametrize("case,image,out,expected", SELECTION_CASES, ids=[c[0] for c in SELECTION_CASES])
def test_selection(case, image, out, expected):
    if "|" in expected:
        assert selected_key(basicrank._autolevel, *call_2d(image, out)) == expected
    else:
        error = selection_error(basicrank._autolevel, *call_2d(image, out))
        assert (type(error), str(error)) == (TypeError, expected)


@pytest.mark.parametrize("key", ["(uint8_t|float64_t)", "((uint8_t|float64_t", "uint8_t|float64_t))"])
def test_keys_match_once_parentheses_are_stripped_from_their_ends(key):
    table = basicrank._autolevel.__signatures__
    saved = dict(table)
    calls = []
    try:
        table.clear()
        table[key] = lambda *args, **kwargs: calls.append(key)
        basicrank._autolevel(*call_2d(zeros(np.uint8, 2), zeros(np.float64, 3)))
    finally:
        table.clear()
        table.update(saved)
    assert calls == [key]


class DescribedArray(np.ndarray):
    """An array whose dtype (or ndim) says what the test needs."""
    description = None
    broken_ndim = False

    @property
    def dtype(self):
        if isinstance(self.description, Exception):
            raise self.description
        return self.description

    @property
    def ndim(self):
        if self.broken_ndim:
            raise ZeroDivisionError("ndim")
        return super().ndim


def described(description, base=None, broken_ndim=False):
    array = (zeros(np.uint8, 2) if base is None else base).view(DescribedArray)
    array.description = description
    array.broken_ndim = broken_ndim
    return array


def test_dtype_none_classifies_by_trial_views():
    out = zeros(np.float64, 3)
    assert selected_key(basicrank._autolevel, *call_2d(described(None), out)) == "uint8_t|float64_t"
    error = selection_error(basicrank._autolevel, *call_2d(described(None, strided(np.uint8, 2)), out))
    assert str(error) == AMBIGUOUS


@pytest.mark.parametrize("image,error_type,text", [
    (described(LookupError("dtype")), LookupError, "dtype"),
    (described(types.SimpleNamespace(kind="u")), AttributeError, "itemsize"),
    (described(types.SimpleNamespace(itemsize="1", kind="u")), TypeError, "integer"),
    (described(types.SimpleNamespace(itemsize=1, kind="uu")), TypeError, "single character"),
    (described(types.SimpleNamespace(itemsize=1, kind="u"), broken_ndim=True), ZeroDivisionError,
     "ndim"),
], ids=["dtype", "itemsize", "itemsize-not-index", "kind", "ndim"])
def test_errors_reading_numpy_metadata_end_the_call(image, error_type, text):
    # Raised while classifying image: before the missing `out` is noticed.
    error = selection_error(basicrank._autolevel, image)
    assert isinstance(error, error_type) and text in str(error)


def test_ndim_is_read_only_when_kind_and_itemsize_fit():
    float_image = described(types.SimpleNamespace(itemsize=4, kind="f"), broken_ndim=True)
    error = selection_error(basicrank._autolevel, *call_2d(float_image, zeros(np.float64, 3)))
    assert str(error) == AMBIGUOUS


@pytest.mark.parametrize("function,count", [(basicrank._autolevel, 7), (basicrank._autolevel_3D, 8)])
@pytest.mark.parametrize("args,kwargs,given", [
    ((), {}, 0),
    ((), {"footprint": None, "out": None, "n_bins": 4}, 0),
    ((None, None, None), {}, 3),
    ((None, None, None), {"n_bins": 4}, 3),
])
def test_missing_image_or_out(function, count, args, kwargs, given):
    error = selection_error(function, *args, **kwargs)
    assert (type(error), str(error)) == (TypeError, f"Expected at least {count} arguments, got {given}")


def test_keywords_are_looked_at_only_where_positions_are_missing():
    image8, image16 = zeros(np.uint8, 2), zeros(np.uint16, 2)
    out32, out64 = zeros(np.float32, 3), zeros(np.float64, 3)
    f = basicrank._autolevel
    assert selected_key(f, image8, None, None, out=out32, shift_x=0, shift_y=0, n_bins=4) \
        == "uint8_t|float32_t"
    assert selected_key(f, image=image16, footprint=None, mask=None, out=out64, shift_x=0,
                        shift_y=0, n_bins=4) == "uint16_t|float64_t"
    assert selected_key(f, image16, None, None, out64, image=image8, out=out32) \
        == "uint16_t|float64_t"
    assert selected_key(f, *call_2d(image8, out64), **{}) == "uint8_t|float64_t"


def test_chosen_entry_gets_the_callers_own_arguments():
    args = call_2d(zeros(np.uint8, 2), zeros(np.float64, 3))[:4]
    kwargs = {"shift_x": 0, "shift_y": 1, "n_bins": 4, "image": "duplicate"}
    with recording(basicrank._autolevel) as calls:
        basicrank._autolevel(*args, **kwargs)
    [(key, received_args, received_kwargs)] = calls
    assert all(a is b for a, b in zip(received_args, args)) and len(received_args) == 4
    assert received_kwargs == kwargs


def test_call_runs_the_selected_entry_and_passes_its_errors_unchanged():
    rng = np.random.default_rng(1)
    image = rng.integers(0, 256, (9, 7)).astype(np.uint8)
    footprint = np.ones((3, 3), np.uint8)
    by_selection, direct = np.zeros((9, 7, 1)), np.zeros((9, 7, 1))
    assert basicrank._autolevel(image, footprint, None, by_selection, 0, 0, 256) is None
    basicrank._autolevel["uint8_t|float64_t"](image, footprint, None, direct, 0, 0, 256)
    np.testing.assert_array_equal(by_selection, direct)

    with pytest.raises(TypeError) as raised:
        basicrank._autolevel(image, footprint, None, by_selection, 0, 0, 256, 1)
    names = [frame.name for frame in traceback.extract_tb(raised.value.__traceback__)]
    assert names[-1] == "vantrel.filters.rank.basicrank._autolevel"
    assert SELECTION_ENTRY not in names


def test_without_numpy_every_argument_is_classified_by_trial_views():
    # The array type is looked up once per process: only a fresh interpreter
    # shows the first lookup failing.
    code = textwrap.dedent('''
        import sys
        import numpy as np
        from vantrel.filters.rank import basicrank
        f = basicrank._autolevel
        def outcome(image):
            table = f.__signatures__
            saved = dict(table)
            for key in saved:
                table[key] = lambda *a, _key=key, **k: print(_key)
            try:
                f(image, None, None, np.zeros((3, 3, 1)), 0, 0, 4)
            except TypeError as error:
                print(error)
            finally:
                table.update(saved)
        contiguous, strided = np.zeros((3, 3), np.uint8), np.zeros((3, 6), np.uint8)[:, ::2]
        sys.modules["numpy"] = None
        outcome(contiguous)
        outcome(strided)
        sys.modules["numpy"] = np
        outcome(strided)
    ''')
    root = str(pathlib.Path(vantrel.__file__).resolve().parents[1])
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                            env={**os.environ, "PYTHONPATH": root}, timeout=120)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == ["uint8_t|float64_t", AMBIGUOUS, AMBIGUOUS]


# ------------------------------------------------------------------- indexing

class uint8_t:  # noqa: N801 - a type indexes by its __name__
    pass


@pytest.mark.parametrize("index", ["uint8_t|float64_t", ("uint8_t", "float64_t"),
                                   (uint8_t, "float64_t")])
def test_indexing_returns_the_entry_of_the_key(index):
    f = basicrank._autolevel
    assert f[index] is f.__signatures__["uint8_t|float64_t"]


def test_indexing_with_an_unknown_key_or_a_typed_entry_fails():
    with pytest.raises(KeyError) as raised:
        basicrank._autolevel["int8_t", "uint8_t"]
    assert raised.value.args == ("int8_t|uint8_t",)
    with pytest.raises(TypeError):
        basicrank._autolevel["uint8_t|uint8_t"]["uint8_t|uint8_t"]


# -------------------------------------------------------------------- binding

class Image(np.ndarray):
    """An image class that takes a filter function as a method."""
    autolevel = basicrank._autolevel


def test_bound_filter_function_puts_its_instance_first():
    rng = np.random.default_rng(2)
    plain = rng.integers(0, 256, (6, 5)).astype(np.uint8)
    image = plain.view(Image)
    footprint = np.ones((3, 3), np.uint8)
    expected, through_instance, through_class, through_index = (np.zeros((6, 5, 1)) for _ in range(4))
    basicrank._autolevel(plain, footprint, None, expected, 0, 0, 256)

    assert image.autolevel.__self__ is image
    image.autolevel(footprint, None, through_instance, 0, 0, 256)
    Image.autolevel(image, footprint, None, through_class, 0, 0, 256)
    image.autolevel["uint8_t|float64_t"](footprint, None, through_index, 0, 0, 256)
    for result in (through_instance, through_class, through_index):
        np.testing.assert_array_equal(result, expected)


def test_class_bound_filter_function_needs_an_instance_first():
    with pytest.raises(TypeError, match=r"^Need at least one argument, 0 given\.$"):
        Image.autolevel()
    with pytest.raises(TypeError, match=r"^First argument should be of type Image, got int\.$"):
        Image.autolevel(5, None, None, None, 0, 0, 256)
    with pytest.raises(TypeError, match=r"^First argument should be of type Image, got int\.$"):
        Image.autolevel["uint8_t|float64_t"](5, None, None, None, 0, 0, 256)
    assert Image.autolevel.__self__ is None
