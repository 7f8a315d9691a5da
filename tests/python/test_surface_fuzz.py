"""Every registered filter function and each of its typed entries, called with
arguments of every kind a caller could pass: the call either succeeds, with
the same bytes on one CPU as on all, or raises one of the documented
exceptions having written nothing; it never keeps a reference or a buffer
export of an argument.

The examples are drawn as specs (plain data) and built into fresh objects for
each call, so that one example can be replayed on one CPU."""

import array
import functools
import os
import sys
import zlib

import numpy as np
import pytest
from hypothesis import event, given, note
from hypothesis import strategies as st

from vantrel.filters.rank import basicrank

DOCUMENTED = (TypeError, ValueError, OverflowError, MemoryError, BufferError)

FUNCTIONS = sorted(name for name in vars(basicrank)
                   if hasattr(getattr(basicrank, name), "__signatures__"))

NAMES = {2: ["image", "footprint", "mask", "out", "shift_x", "shift_y", "n_bins"],
         3: ["image", "footprint", "mask", "out", "shift_x", "shift_y", "shift_z", "n_bins"]}

DTYPES = ["u1", "u2", ">u2", "i1", "<i2", ">i4", "u8", "f2", "f4", ">f8", "f8", "?", "c8"]
OUT_DTYPES = ["u1", "u2", "f4", "f8"]
LIMIT_INTS = [0, 1, -1, 127, 128, -128, -129, 130, -130, 255, 256, 65535, 65536, 65537,
              2**31 - 1, 2**31, 2**32, 2**63 - 1, 2**63, -2**63, -2**63 - 1, 2**64]
OTHER_SCALARS = [None, 0.5, -1.5, float("nan"), float("inf"), "3", "", b"\x01", True]


def dimension_of(name):
    return 3 if name.endswith("_3D") else 2


# ---------------------------------------------------------------------------
# Specs: ("array", dtype, shape, layout, top), ("bytes-like", kind, size),
# ("scalar", value), ("view_of", slot), ("memoryview", format, shape).

# Hypothesis favours the ends of a range: the rare layouts take middle values.
LAYOUTS = {17: "strided", 23: "readonly", 29: "fortran"}


def array_spec(draw, shape, dtypes, top):
    layout = LAYOUTS.get(draw(st.integers(0, 47)), "c")
    return ("array", draw(sampled(dtypes)), tuple(shape), layout, top)


@functools.cache
def sampled(values):
    return st.sampled_from(values)


def wild_shape(dimension):
    return st.lists(st.integers(0, 5), min_size=max(0, dimension - 1), max_size=dimension + 2
                    ).map(tuple)


@functools.cache
def wild_spec(dimension, dtypes):
    return st.one_of(
        st.builds(lambda shape, rest: ("array",) + (rest[0], shape) + rest[1:],
                  wild_shape(dimension),
                  st.tuples(st.sampled_from(DTYPES + list(dtypes)),
                            st.sampled_from(["c", "strided", "readonly"]),
                            st.sampled_from([1, 255, 65535]))),
        st.tuples(st.just("bytes-like"), st.sampled_from(["bytes", "bytearray", "array.array"]),
                  st.integers(0, 40)),
        st.tuples(st.just("memoryview"), st.sampled_from(["B", "H", "d", "b"]),
                  wild_shape(dimension).map(lambda shape: tuple(max(e, 1) for e in shape))),
        st.tuples(st.just("scalar"), st.sampled_from(OTHER_SCALARS + LIMIT_INTS)),
    )


@st.composite
def calls(draw, name):
    """(key or None, specs by parameter, names passed by keyword)."""
    dimension = dimension_of(name)
    large = draw(st.integers(0, 9)) == 0
    if large:
        shape = (draw(st.integers(150, 220)), draw(st.integers(150, 220)))
        if dimension == 3:
            shape = (draw(st.integers(2, 4)),) + (shape[0] // 3, shape[1] // 3)
    else:
        shape = tuple(draw(st.integers(0, 6)) for _ in range(dimension))
    image_dtype = draw(st.sampled_from(["u1", "u2"]))
    top = draw(st.sampled_from([1, 2, 255] + ([] if image_dtype == "u1" else [4095, 65535])))
    footprint_shape = tuple(draw(st.integers(0 if not large else 1, 9 if large else 4))
                            for _ in range(dimension))

    def slot(valid, wild_dtypes, axes=dimension):
        # One argument in twelve of any kind, the others of a kind that fits.
        return draw(wild_spec(axes, wild_dtypes)) if draw(st.integers(0, 11)) == 6 else valid()

    specs = {
        "image": slot(lambda: ("array", image_dtype, shape, "c", top) if large else
                      array_spec(draw, shape, (image_dtype,), top), (image_dtype,)),
        "footprint": slot(lambda: array_spec(draw, footprint_shape, ("u1", "i1", "?"), 1),
                          ("u1",)),
        "mask": slot(lambda: ("scalar", None) if draw(st.booleans()) else
                     array_spec(draw, shape, ("u1", "?"), 1), ("u1",)),
        "out": slot(lambda: ("view_of", draw(sampled(("image", "mask"))))
                    if draw(st.integers(0, 5)) == 3 else
                    array_spec(draw, shape + (draw(st.integers(1, 3)),), tuple(OUT_DTYPES), 1),
                    tuple(OUT_DTYPES), dimension + 1),
    }
    for shift in NAMES[dimension][4:-1]:
        reach = 11 if large else 130
        shifts = st.integers(-reach, reach)
        specs[shift] = ("scalar", draw(st.one_of(shifts, shifts, shifts, shifts,
                                                 st.sampled_from(OTHER_SCALARS))))
    fitting = st.integers(top + 1, top + 3)
    if large:
        n_bins = draw(fitting)
    else:
        n_bins = draw(st.one_of(fitting, fitting, fitting, fitting, fitting,
                                st.integers(-2**63, 2**63),
                                st.sampled_from(LIMIT_INTS + OTHER_SCALARS)))
    specs["n_bins"] = ("scalar", n_bins)
    keys = sorted(getattr(basicrank, name).__signatures__)
    key = draw(st.one_of(st.just(None), st.just(matching_key(specs, keys)),
                         st.sampled_from(keys)))
    keywords = draw(st.sets(st.sampled_from(NAMES[dimension])))
    return key, specs, keywords


C_TYPES = {"u1": "uint8_t", "u2": "uint16_t", "f4": "float32_t", "f8": "float64_t"}


def matching_key(specs, keys):
    """The key of the image and out element types when the function has it."""
    image, out = specs["image"], specs["out"]
    if image[0] == "array" and out[0] == "view_of":
        out = image
    if image[0] != "array" or out[0] != "array":
        return None
    key = f"{C_TYPES.get(image[1])}|{C_TYPES.get(out[1])}"
    return key if key in keys else None


def build(specs):
    """Fresh objects for the specs, each seeded from its slot's name."""
    built = {}
    for slot in ("image", "footprint", "mask"):
        built[slot] = build_one(specs[slot], zlib.crc32(slot.encode()))
    spec = specs["out"]
    if spec[0] == "view_of":
        source = built[spec[1]]
        built["out"] = source[..., None] if isinstance(source, np.ndarray) else source
    else:
        built["out"] = build_one(spec, zlib.crc32(b"out"))
    for slot, spec in specs.items():
        if slot not in built:
            built[slot] = build_one(spec, 0)
    return built


def build_one(spec, seed):
    kind = spec[0]
    if kind == "scalar":
        return spec[1]
    if kind == "bytes-like":
        _, form, size = spec
        data = bytes(range(size))
        return {"bytes": bytes, "bytearray": bytearray,
                "array.array": lambda d: array.array("B", d)}[form](data)
    if kind == "memoryview":
        _, form, shape = spec
        size = int(np.prod(shape)) if shape else 1
        storage = bytearray(size * array.array(form).itemsize)
        return memoryview(storage).cast("B").cast(form, shape) if shape else memoryview(storage)
    _, dtype, shape, layout, top = spec
    dtype = np.dtype(dtype)
    rng = np.random.default_rng(seed)
    if layout == "strided":
        shape = shape[:-1] + (shape[-1] * 2,) if shape else shape
    values = rng.integers(0, top, shape, endpoint=True) if dtype.kind in "uif" else \
        rng.integers(0, 2, shape)
    made = np.asarray(values).astype(dtype)
    if layout == "strided" and shape:
        made = made[..., ::2]
    elif layout == "fortran":
        made = np.asfortranarray(made)
    elif layout == "readonly":
        made.setflags(write=False)
    return made


# ---------------------------------------------------------------------------


def buffer_bytes(value):
    """The bytes an argument exposes, or None when it exposes none."""
    if isinstance(value, np.ndarray):
        return value.tobytes(order="A")
    if isinstance(value, (bytearray, memoryview, array.array)):
        return bytes(memoryview(value).cast("B")) if memoryview(value).contiguous else None
    return None


def counted(value):
    """Arguments whose reference count the call alone decides."""
    return isinstance(value, (np.ndarray, bytearray, memoryview, array.array))


def reference_counts(built, slots):
    return {slot: sys.getrefcount(built[slot]) for slot in slots}


def call(name, key, built, keywords):
    function = getattr(basicrank, name)
    if key is not None:
        function = function[key]
    names = NAMES[dimension_of(name)]
    positional, by_name = [], {}
    for parameter in names:
        if parameter in keywords:
            by_name[parameter] = built[parameter]
        elif by_name:
            by_name[parameter] = built[parameter]
        else:
            positional.append(built[parameter])
    function(*positional, **by_name)


def outcome(name, key, built, keywords):
    """None after a success, else the exception's type."""
    try:
        call(name, key, built, keywords)
    except DOCUMENTED as error:
        return type(error)
    return None


@pytest.fixture(scope="module")
def all_cpus():
    cpus = os.sched_getaffinity(0)
    yield cpus
    os.sched_setaffinity(0, cpus)


@pytest.mark.parametrize("name", FUNCTIONS)
@given(data=st.data())
def test_any_arguments_give_a_result_or_a_documented_refusal(name, all_cpus, data):
    key, specs, keywords = data.draw(calls(name))
    note(f"key={key} keywords={sorted(keywords)} specs={specs}")
    built = build(specs)
    before = {slot: buffer_bytes(value) for slot, value in built.items()}
    counted_slots = [slot for slot, value in built.items() if counted(value)]
    counts = reference_counts(built, counted_slots)

    failure = outcome(name, key, built, keywords)
    event("refused: " + failure.__name__ if failure else "succeeded")

    assert reference_counts(built, counted_slots) == counts
    for value in built.values():
        if isinstance(value, bytearray):
            value.append(0)
            del value[-1]
    if failure is not None:
        for slot, value in built.items():
            assert buffer_bytes(value) == before[slot], f"{slot} changed by a refused call"
        return
    result = buffer_bytes(built["out"])
    again = build(specs)
    os.sched_setaffinity(0, {min(all_cpus)})
    try:
        assert outcome(name, key, again, keywords) is None
    finally:
        os.sched_setaffinity(0, all_cpus)
    assert buffer_bytes(again["out"]) == result


def test_every_filter_function_is_covered():
    # Registered later filters join the run by themselves; this only guards
    # against the namespace scan finding nothing.
    assert {"_maximum", "_maximum_3D", "_autolevel"} <= set(FUNCTIONS)
    for name in FUNCTIONS:
        assert getattr(basicrank, name).__signatures__
