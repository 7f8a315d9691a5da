"""Typed entries called directly: binding of positional and keyword
arguments, conversion of the shifts and n_bins, the one traceback entry of
each failing step, and the release of every acquired array on every exit."""

import ctypes
import sys
import traceback
import warnings

import numpy as np
import pytest

from vantrel.filters.rank import basicrank

from filter_table import DEFINITION_LINES, step_offset

KEY = "uint8_t|float64_t"
FILTERS = {2: "_autolevel", 3: "_autolevel_3D"}
NAMES = {2: ["image", "footprint", "mask", "out", "shift_x", "shift_y", "n_bins"],
         3: ["image", "footprint", "mask", "out", "shift_x", "shift_y", "shift_z", "n_bins"]}


def entry(dimension):
    return getattr(basicrank, FILTERS[dimension])[KEY]


def arguments(dimension, seed=0, image_values=256):
    """Valid arguments by name, in parameter order."""
    rng = np.random.default_rng(seed)
    shape = (7, 8) if dimension == 2 else (4, 5, 6)
    footprint = (rng.random((3,) * dimension) < 0.6).astype(np.uint8)
    footprint[(1,) * dimension] = 1
    values = dict(image=rng.integers(0, image_values, shape, dtype=np.uint8), footprint=footprint,
                  mask=None, out=np.zeros(shape + (1,)))
    values.update({name: 0 for name in NAMES[dimension][4:-1]})
    values["n_bins"] = 256
    return values


def run(dimension, **changes):
    """Runs the entry with valid arguments changed by `changes`; returns out."""
    values = arguments(dimension)
    values.update(changes)
    entry(dimension)(*values.values())
    return values["out"]


_object_call = ctypes.pythonapi.PyObject_Call
_object_call.restype = ctypes.py_object
_object_call.argtypes = [ctypes.py_object, ctypes.py_object, ctypes.py_object]


def call_with_dict(function, positional, keywords):
    """Calls with this very keyword dict, whatever its keys."""
    return _object_call(function, tuple(positional), keywords)


def assert_one_entry(caught, dimension, step):
    """The error carries one traceback entry of the filter, at its definition
    line plus the offset of the failing step."""
    name = FILTERS[dimension]
    line = DEFINITION_LINES[name] + step_offset(step, dimension)
    ours = [frame for frame in traceback.extract_tb(caught.value.__traceback__)
            if frame.filename == "basicrank"]
    assert [(frame.name, frame.lineno) for frame in ours] == \
        [("vantrel.filters.rank.basicrank." + name, line)]


# ---------------------------------------------------------------------------
# Binding


@pytest.mark.parametrize("dimension", [2, 3])
def test_positional_keyword_and_mixed_calls_bind_alike(dimension):
    expected = run(dimension)
    assert expected.any()
    names = NAMES[dimension]
    for positional in range(len(names) + 1):
        values = arguments(dimension)
        given = list(values.values())[:positional]
        keywords = {name: values[name] for name in reversed(names[positional:])}
        assert entry(dimension)(*given, **keywords) is None
        np.testing.assert_array_equal(values["out"], expected)


class Name(str):
    """A keyword of equal text that is not the parameter's own string object."""


def keywords_except(dimension, *missing):
    return {name: arguments(dimension)[name] for name in NAMES[dimension] if name not in missing}


# (dimension, positional count, keyword dict or None, message)
BINDING_ERRORS = [
    (2, 6, None, "_autolevel() takes exactly 7 positional arguments (6 given)"),
    (2, 8, None, "_autolevel() takes exactly 7 positional arguments (8 given)"),
    (2, 8, {"n_bins": 256}, "_autolevel() takes exactly 7 positional arguments (8 given)"),
    (3, 7, None, "_autolevel_3D() takes exactly 8 positional arguments (7 given)"),
    (3, 9, {}, "_autolevel_3D() takes exactly 8 positional arguments (9 given)"),
    (2, 0, keywords_except(2, "n_bins"), "_autolevel() takes exactly 7 positional arguments (6 given)"),
    (3, 0, keywords_except(3, "n_bins"), "_autolevel_3D() takes exactly 8 positional arguments (7 given)"),
    (2, 0, keywords_except(2, "image"), "_autolevel() takes exactly 7 positional arguments (0 given)"),
    (2, 3, {"shift_x": 0, "shift_y": 0, "n_bins": 256},
     "_autolevel() takes exactly 7 positional arguments (3 given)"),
    (3, 6, {"n_bins": 256}, "_autolevel_3D() takes exactly 8 positional arguments (6 given)"),
    # A missing parameter is reported before any surplus keyword.
    (2, 6, {"bogus": 1}, "_autolevel() takes exactly 7 positional arguments (6 given)"),
    (3, 7, {"image": None}, "_autolevel_3D() takes exactly 8 positional arguments (7 given)"),
    (2, 7, {"image": None}, "_autolevel() got multiple values for keyword argument 'image'"),
    (2, 7, {Name("mask"): None}, "_autolevel() got multiple values for keyword argument 'mask'"),
    (3, 8, {"shift_z": 0}, "_autolevel_3D() got multiple values for keyword argument 'shift_z'"),
    (2, 7, {"bogus": 1}, "_autolevel() got an unexpected keyword argument 'bogus'"),
    (2, 6, {"n_bins": 256, "N_bins": 1}, "_autolevel() got an unexpected keyword argument 'N_bins'"),
    (2, 6, {"bogus": 1, "n_bins": 256}, "_autolevel() got an unexpected keyword argument 'bogus'"),
    (2, 7, {1: 2}, "_autolevel() keywords must be strings"),
    (2, 6, {"n_bins": 256, 1: 2}, "_autolevel() keywords must be strings"),
]


@pytest.mark.parametrize("dimension,positional,keywords,message", BINDING_ERRORS)
def test_binding_error(dimension, positional, keywords, message):
    given = list(arguments(dimension).values()) + [0, 0]
    with pytest.raises(TypeError) as caught:
        if keywords is None:
            entry(dimension)(*given[:positional])
        else:
            call_with_dict(entry(dimension), given[:positional], keywords)
    assert str(caught.value) == message
    assert_one_entry(caught, dimension, "binding")


def test_keyword_of_equal_text_binds():
    values = arguments(2)
    n_bins = values.pop("n_bins")
    call_with_dict(entry(2), list(values.values()), {Name("n_bins"): n_bins})
    np.testing.assert_array_equal(values["out"], run(2))


# ---------------------------------------------------------------------------
# Shifts


class IntOnly:
    def __init__(self, value):
        self.value = value

    def __int__(self):
        return self.value


class IndexOnly:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class FailingInt:
    def __int__(self):
        raise ZeroDivisionError("no integer here")


class Flag(int):
    pass


class DecoyInt(int):
    """An int whose integer conversion says otherwise: its value counts."""

    def __int__(self):
        return 3


SHIFT_NAMES = {2: ["shift_x", "shift_y"], 3: ["shift_x", "shift_y", "shift_z"]}

# (value, the int it binds as)
SHIFTS_ACCEPTED = [(127, 127), (-128, -128), (-1, -1), (True, 1), (Flag(2), 2), (DecoyInt(1), 1),
                   (2.9, 2), (-2.9, -2), (IntOnly(3), 3), (IntOnly(-1), -1), (np.int64(1), 1)]


@pytest.mark.parametrize("dimension", [2, 3])
@pytest.mark.parametrize("value,bound", SHIFTS_ACCEPTED)
def test_shift_binds_its_integer_value(dimension, value, bound):
    for name in SHIFT_NAMES[dimension]:
        np.testing.assert_array_equal(run(dimension, **{name: value}), run(dimension, **{name: bound}))


def test_shifts_change_the_result():
    # Guards the test above: equal outputs there mean equal shifts.
    assert not np.array_equal(run(2, shift_x=2), run(2, shift_x=3))
    assert not np.array_equal(run(3, shift_z=-1), run(3, shift_z=0))


NOT_AN_INTEGER = "an integer is required"

# (value, exception, message)
SHIFTS_REFUSED = [
    (128, OverflowError, "value too large to convert to signed char"),
    (-129, OverflowError, "value too large to convert to signed char"),
    (2 ** 70, OverflowError, "Python int too large to convert to C long"),
    (IntOnly(200), OverflowError, "value too large to convert to signed char"),
    ("3", TypeError, NOT_AN_INTEGER),
    (None, TypeError, NOT_AN_INTEGER),
    (IndexOnly(1), TypeError, NOT_AN_INTEGER),
    (IntOnly(1.0), TypeError, "__int__ returned non-int (type float)"),
    (FailingInt(), ZeroDivisionError, "no integer here"),
    (float("nan"), ValueError, "cannot convert float NaN to integer"),
    (float("inf"), OverflowError, "cannot convert float infinity to integer"),
]


@pytest.mark.parametrize("dimension", [2, 3])
@pytest.mark.parametrize("value,error,message", SHIFTS_REFUSED)
def test_shift_refused(dimension, value, error, message):
    for name in SHIFT_NAMES[dimension]:
        with pytest.raises(error) as caught:
            run(dimension, **{name: value})
        assert str(caught.value) == message
        assert_one_entry(caught, dimension, "shift")


DEPRECATION = ("__int__ returned non-int (type bool).  The ability to return an instance of a "
               "strict subclass of int is deprecated, and may be removed in a future version of Python.")


def test_int_subclass_from_int_conversion_warns_and_binds():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        out = run(2, shift_y=IntOnly(True))
    assert [(w.category, str(w.message)) for w in caught] == [(DeprecationWarning, DEPRECATION)]
    np.testing.assert_array_equal(out, run(2, shift_y=1))


def test_int_subclass_warning_turned_error_fails_the_call():
    with warnings.catch_warnings():
        warnings.simplefilter("error", DeprecationWarning)
        with pytest.raises(DeprecationWarning) as caught:
            run(3, shift_z=IntOnly(False))
    assert str(caught.value) == DEPRECATION
    assert_one_entry(caught, 3, "shift")


# ---------------------------------------------------------------------------
# n_bins

# (value, the int it binds as)
N_BINS_ACCEPTED = [(True, 1), (Flag(16), 16), (IndexOnly(16), 16), (np.uint16(16), 16)]


@pytest.mark.parametrize("dimension", [2, 3])
@pytest.mark.parametrize("value,bound", N_BINS_ACCEPTED)
def test_n_bins_binds_its_index_value(dimension, value, bound):
    def filtered(n_bins):
        values = arguments(dimension, image_values=bound)
        values["n_bins"] = n_bins
        entry(dimension)(*values.values())
        return values["out"]
    np.testing.assert_array_equal(filtered(value), filtered(bound))


@pytest.mark.parametrize("dimension", [2, 3])
@pytest.mark.parametrize("value", [0, -1, IndexOnly(-5)])
def test_n_bins_reaches_the_engine_unchecked(dimension, value):
    # The engine refuses image values at or above n_bins: the error comes from its call.
    with pytest.raises(ValueError) as caught:
        run(dimension, n_bins=value)
    assert_one_entry(caught, dimension, "engine")


# (value, exception, message)
N_BINS_REFUSED = [
    (3.0, TypeError, "'float' object cannot be interpreted as an integer"),
    ("256", TypeError, "'str' object cannot be interpreted as an integer"),
    (IntOnly(256), TypeError, "'IntOnly' object cannot be interpreted as an integer"),
    (2 ** 63, OverflowError, "Python int too large to convert to C ssize_t"),
    (-2 ** 63 - 1, OverflowError, "Python int too large to convert to C ssize_t"),
]


@pytest.mark.parametrize("dimension", [2, 3])
@pytest.mark.parametrize("value,error,message", N_BINS_REFUSED)
def test_n_bins_refused(dimension, value, error, message):
    with pytest.raises(error) as caught:
        run(dimension, n_bins=value)
    assert str(caught.value) == message
    assert_one_entry(caught, dimension, "n_bins")


@pytest.mark.parametrize("dimension", [2, 3])
@pytest.mark.parametrize("n_bins", [65537, 2 ** 28, 2 ** 63 - 1])
def test_n_bins_above_the_engine_limit_is_refused(dimension, n_bins):
    values = arguments(dimension)
    values["out"][...] = 5.0
    values["n_bins"] = n_bins
    with pytest.raises(ValueError) as caught:
        entry(dimension)(*values.values())
    assert str(caught.value) == f"n_bins is {n_bins}; the histogram engine allows at most 65536"
    assert (values["out"] == 5.0).all()


@pytest.mark.parametrize("dimension", [2, 3])
def test_n_bins_at_the_engine_limit_runs(dimension):
    assert np.isfinite(run(dimension, n_bins=65536)).all()


# ---------------------------------------------------------------------------
# Order of the steps, and the release of every array on every exit


def read_only(values):
    values = values.copy()
    values.flags.writeable = False
    return values


def refused(dimension, slot):
    """An argument that the acquisition of `slot` refuses."""
    return read_only(arguments(dimension)[slot])


# (changes as a function of the dimension, exception, the step that fails)
FIRST_FAILURE_WINS = [
    (lambda d: dict(mask=refused(d, "out"), shift_x=500), ValueError, "mask"),
    (lambda d: dict(footprint=refused(d, "footprint"), out=refused(d, "out")), ValueError, "footprint"),
    (lambda d: dict(shift_y=128, n_bins="many"), OverflowError, "shift"),
    (lambda d: dict(shift_x=128, shift_y="a"), OverflowError, "shift"),
    (lambda d: {SHIFT_NAMES[d][-1]: None, "n_bins": 1.5}, TypeError, "shift"),
]


@pytest.mark.parametrize("dimension", [2, 3])
@pytest.mark.parametrize("changes,error,step", FIRST_FAILURE_WINS)
def test_first_failing_step_is_reported(dimension, changes, error, step):
    with pytest.raises(error) as caught:
        run(dimension, **changes(dimension))
    assert_one_entry(caught, dimension, step)


def exported_arrays(dimension):
    """The four arrays as memoryviews over bytearrays: neither a memoryview nor
    a bytearray lets go of its memory while a buffer of it is exported."""
    values = arguments(dimension)
    views = {}
    for slot in ("image", "footprint", "mask", "out"):
        array = values[slot] if values[slot] is not None else np.ones(values["image"].shape, np.uint8)
        storage = bytearray(array.tobytes())
        views[slot] = (storage, memoryview(storage).cast(array.dtype.char, array.shape))
    return views


def assert_released(storage, view):
    view.release()  # BufferError while a buffer of it is still exported
    storage.extend(b"\0")  # BufferError while the memoryview holds it


# (step, changes as a function of the dimension, exception)
STEPS = [
    ("success", lambda d: {}, None),
    ("binding", lambda d: dict(bogus=1), TypeError),
    ("image", lambda d: dict(image=refused(d, "image")), ValueError),
    ("footprint", lambda d: dict(footprint=np.zeros((3,) * (d + 1), np.uint8)), ValueError),
    ("mask", lambda d: dict(mask=np.zeros((3,) * d)), ValueError),
    ("out", lambda d: dict(out=memoryview(bytes(8)).cast("d", (1,) * (d + 1))), BufferError),
    ("shift", lambda d: {SHIFT_NAMES[d][-1]: -129}, OverflowError),
    ("n_bins", lambda d: dict(n_bins=2.0), TypeError),
    ("engine", lambda d: dict(n_bins=0), ValueError),
]


@pytest.mark.parametrize("dimension", [2, 3])
@pytest.mark.parametrize("step,changes,error", STEPS, ids=[row[0] for row in STEPS])
def test_every_exit_releases_every_array(dimension, step, changes, error):
    exported = exported_arrays(dimension)
    values = arguments(dimension)
    values.update({slot: view for slot, (storage, view) in exported.items()})
    values.update(changes(dimension))
    positional = [values.pop(name) for name in NAMES[dimension] if name in values]
    if error is None:
        assert entry(dimension)(*positional, **values) is None
    else:
        with pytest.raises(error) as caught:
            entry(dimension)(*positional, **values)
        assert_one_entry(caught, dimension, step)
        del caught
    del positional, values
    for storage, view in exported.values():
        assert_released(storage, view)


class Logged:
    """An integer argument that logs its conversion and its deallocation."""

    def __init__(self, value, log):
        self.value, self.log = value, log

    def __int__(self):
        self.log.append(("read", self.value))
        return self.value

    __index__ = __int__

    def __del__(self):
        self.log.append(("freed", self.value))


class EmptiesKeywords:
    """A shift whose conversion empties the keyword dict of the call."""

    def __init__(self, keywords):
        self.keywords = keywords

    def __int__(self):
        self.keywords.clear()
        return 0

    __index__ = __int__


@pytest.mark.parametrize("dimension", [2, 3])
def test_arguments_outlive_a_conversion_that_empties_the_keywords(dimension):
    # The keyword dict holds the only reference to the later scalars: the call
    # must keep them alive until it has read them.
    values = arguments(dimension)
    log = []
    keywords = {}
    keywords["shift_x"] = EmptiesKeywords(keywords)
    for name in NAMES[dimension][5:-1]:
        keywords[name] = Logged(1, log)
    keywords["n_bins"] = Logged(256, log)
    positional = [values[name] for name in NAMES[dimension][:4]]
    call_with_dict(entry(dimension), positional, keywords)
    reads = [event for event in log if event[0] == "read"]
    assert len(reads) == dimension
    assert log[:dimension] == reads, log
    expected = run(dimension, **{name: 1 for name in NAMES[dimension][5:-1]})
    np.testing.assert_array_equal(values["out"], expected)


@pytest.mark.parametrize("dimension", [2, 3])
def test_numpy_arrays_keep_their_reference_counts(dimension):
    values = arguments(dimension)
    arrays = [values[slot] for slot in ("image", "footprint", "out")]
    before = [sys.getrefcount(a) for a in arrays]
    entry(dimension)(*values.values())
    values["n_bins"] = 0
    with pytest.raises(ValueError):
        entry(dimension)(*values.values())
    values["n_bins"] = 2.0
    with pytest.raises(TypeError):
        entry(dimension)(*values.values())
    assert [sys.getrefcount(a) for a in arrays] == before
    arrays[0].resize(arrays[0].size, refcheck=True)


@pytest.mark.parametrize("dimension", [2, 3])
def test_none_in_every_slot_reaches_the_engine(dimension):
    # The entry accepts None for each array; the engine then refuses the None image.
    values = arguments(dimension)
    values.update(image=None, footprint=None, mask=None, out=None)
    with pytest.raises(ValueError) as caught:
        entry(dimension)(*values.values())
    assert_one_entry(caught, dimension, "engine")

