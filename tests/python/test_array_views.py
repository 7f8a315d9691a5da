"""Acquisition of the four arrays of a typed entry: which buffers each slot
accepts, the exact refusal of every other one, and that a refused buffer is
given back to its exporter."""

import ctypes
import math
import sys

import numpy as np
import pytest

from vantrel.filters.rank import basicrank

# ---------------------------------------------------------------------------
# An exporter of any format text: a memoryview made by PyMemoryView_FromBuffer
# over a hand-written buffer description.


class _PyBuffer(ctypes.Structure):
    _fields_ = [("buf", ctypes.c_void_p), ("obj", ctypes.c_void_p), ("len", ctypes.c_ssize_t),
                ("itemsize", ctypes.c_ssize_t), ("readonly", ctypes.c_int), ("ndim", ctypes.c_int),
                ("format", ctypes.c_char_p), ("shape", ctypes.POINTER(ctypes.c_ssize_t)),
                ("strides", ctypes.POINTER(ctypes.c_ssize_t)),
                ("suboffsets", ctypes.POINTER(ctypes.c_ssize_t)), ("internal", ctypes.c_void_p)]


_memoryview_from_buffer = ctypes.pythonapi.PyMemoryView_FromBuffer
_memoryview_from_buffer.restype = ctypes.py_object
_memoryview_from_buffer.argtypes = [ctypes.POINTER(_PyBuffer)]

# The memoryviews point into these; they live as long as the test process.
_exported_memory = []


def exported(format, itemsize, shape, strides=None):
    """A writable memoryview of zeros whose format text is `format`, C-contiguous
    unless `strides` says otherwise (the memoryview refuses to export
    non-contiguous ones, apart from axes of extent 1 and empty buffers)."""
    size = itemsize * math.prod(shape)
    data = (ctypes.c_uint64 * max(1, -(-size // 8)))()  # 8-byte aligned
    format_text = ctypes.create_string_buffer(format.encode())
    if strides is None:
        strides = [itemsize] * len(shape)
        for axis in range(len(shape) - 2, -1, -1):
            strides[axis] = strides[axis + 1] * shape[axis + 1]
    info = _PyBuffer(buf=ctypes.addressof(data), obj=None, len=size, itemsize=itemsize,
                     readonly=0, ndim=len(shape),
                     format=ctypes.cast(format_text, ctypes.c_char_p),
                     shape=(ctypes.c_ssize_t * len(shape))(*shape),
                     strides=(ctypes.c_ssize_t * len(shape))(*strides), suboffsets=None)
    _exported_memory.extend([data, format_text])
    return _memoryview_from_buffer(ctypes.byref(info))


# ---------------------------------------------------------------------------
# Buffers by slot. Each factory takes the slot's shape.

IMAGE_SHAPE = (2, 3)
OUT_SHAPE = (2, 3, 1)


def array(dtype):
    return lambda shape: np.zeros(shape, dtype)


def read_only(dtype):
    def make(shape):
        values = np.zeros(shape, dtype)
        values.flags.writeable = False
        return values
    return make


def strided(dtype):
    return lambda shape: np.zeros(shape[:-1] + (2 * shape[-1],), dtype)[..., ::2]


def ctypes_array(element):
    def make(shape):
        kind = element
        for extent in reversed(shape):
            kind = kind * extent
        return kind()
    return make


class _BigEndianWord(ctypes.BigEndianStructure):
    _fields_ = [("a", ctypes.c_uint16)]


def cast(format, itemsize):
    return lambda shape: memoryview(bytearray(itemsize * math.prod(shape))).cast(format, shape)


def format_text(format, itemsize):
    return lambda shape: exported(format, itemsize, shape)


MISMATCH = "Buffer dtype mismatch, expected "
NOT_UNDERSTOOD = "Does not understand character buffer dtype format string "
BIG_ENDIAN = "Big-endian buffer not supported on little-endian compiler"

# (slot, signature key, buffer, exception or None, message)
ACQUISITIONS = [
    # uint8_t image: "B", "?" and "c", never "b".
    ("image", "uint8_t|float64_t", array("u1"), None, None),
    ("image", "uint8_t|float64_t", array("?"), None, None),
    ("image", "uint8_t|float64_t", ctypes_array(ctypes.c_char), None, None),
    ("image", "uint8_t|float64_t", array("i1"), ValueError, MISMATCH + "'uint8_t' but got 'signed char'"),
    ("image", "uint8_t|float64_t", array("S1"), ValueError, MISMATCH + "'uint8_t' but got a string"),
    ("image", "uint8_t|float64_t", array("u2"), ValueError, MISMATCH + "'uint8_t' but got 'unsigned short'"),
    ("image", "uint8_t|float64_t", cast("B", 1), None, None),
    ("image", "uint8_t|float64_t", cast("b", 1), ValueError, MISMATCH + "'uint8_t' but got 'signed char'"),
    # One element only.
    ("image", "uint8_t|float64_t", array([("a", "u1")]), None, None),
    ("image", "uint8_t|float64_t", format_text("T{B:a:}", 1), None, None),
    ("image", "uint8_t|float64_t", format_text("2B", 2), ValueError, MISMATCH + "end but got 'unsigned char'"),
    ("image", "uint8_t|float64_t", format_text("BB", 2), ValueError, MISMATCH + "end but got 'unsigned char'"),
    ("image", "uint8_t|float64_t", format_text("T{B:a:H:b:}", 3), ValueError,
     MISMATCH + "end but got 'unsigned short'"),
    ("image", "uint8_t|float64_t", array([("a", "u1"), ("b", "<u2")]), ValueError,
     MISMATCH + "end but got 'unsigned short'"),
    ("image", "uint8_t|float64_t", array([("a", "u1", (2,))]), ValueError, "Expected 0 dimension(s), got 1"),
    ("image", "uint8_t|float64_t", format_text("xB", 2), ValueError,
     "Buffer dtype mismatch; next field is at offset 1 but 0 expected"),
    ("image", "uint8_t|float64_t", format_text("", 1), ValueError, MISMATCH + "'uint8_t' but got end"),
    ("image", "uint8_t|float64_t", format_text("B", 2), ValueError,
     "Item size of buffer (2 bytes) does not match size of 'uint8_t' (1 byte)"),
    # uint16_t image: "H" with the native or a little-endian mark.
    ("image", "uint16_t|float64_t", array("u2"), None, None),
    ("image", "uint16_t|float64_t", format_text("<H", 2), None, None),
    ("image", "uint16_t|float64_t", format_text("=H", 2), None, None),
    ("image", "uint16_t|float64_t", ctypes_array(ctypes.c_uint16), None, None),
    ("image", "uint16_t|float64_t", array(">u2"), ValueError, BIG_ENDIAN),
    ("image", "uint16_t|float64_t", format_text("!H", 2), ValueError, BIG_ENDIAN),
    ("image", "uint16_t|float64_t", ctypes_array(_BigEndianWord), ValueError, BIG_ENDIAN),
    ("image", "uint16_t|float64_t", array("e"), ValueError, NOT_UNDERSTOOD + "('e')"),
    ("image", "uint16_t|float64_t", array("i2"), ValueError, MISMATCH + "'uint16_t' but got 'short'"),
    ("image", "uint16_t|float64_t", array("u1"), ValueError, MISMATCH + "'uint16_t' but got 'unsigned char'"),
    # char footprint and mask: any 1-byte code.
    ("footprint", "uint8_t|float64_t", array("u1"), None, None),
    ("footprint", "uint8_t|float64_t", array("i1"), None, None),
    ("footprint", "uint8_t|float64_t", array("?"), None, None),
    ("footprint", "uint8_t|float64_t", array("S1"), None, None),
    ("footprint", "uint8_t|float64_t", format_text("p", 1), None, None),
    ("footprint", "uint8_t|float64_t", array("f8"), ValueError, MISMATCH + "'char' but got 'double'"),
    ("footprint", "uint8_t|float64_t", array("V1"), ValueError, MISMATCH + "'char' but got end"),
    ("mask", "uint8_t|float64_t", array("i1"), None, None),
    ("mask", "uint8_t|float64_t", ctypes_array(ctypes.c_bool), None, None),
    ("mask", "uint8_t|float64_t", array("u2"), ValueError, MISMATCH + "'char' but got 'unsigned short'"),
    # out: "B" (and "?", "c"), "H", "f", "d".
    ("out", "uint8_t|uint8_t", array("u1"), None, None),
    ("out", "uint8_t|uint16_t", array("u2"), None, None),
    ("out", "uint8_t|float32_t", array("f4"), None, None),
    ("out", "uint8_t|float64_t", array("f8"), None, None),
    ("out", "uint8_t|float64_t", ctypes_array(ctypes.c_double), None, None),
    ("out", "uint8_t|float32_t", array("f8"), ValueError, MISMATCH + "'float32_t' but got 'double'"),
    ("out", "uint8_t|float64_t", array("f4"), ValueError, MISMATCH + "'float64_t' but got 'float'"),
    ("out", "uint8_t|float64_t", array("i8"), ValueError, MISMATCH + "'float64_t' but got 'long'"),
    ("out", "uint8_t|float64_t", array("c16"), ValueError, MISMATCH + "'float64_t' but got 'complex double'"),
    ("out", "uint8_t|float64_t", array("g"), ValueError, MISMATCH + "'float64_t' but got 'long double'"),
    ("out", "uint8_t|float64_t", array("O"), ValueError, MISMATCH + "'float64_t' but got Python object"),
    ("out", "uint8_t|uint16_t", array("e"), ValueError, NOT_UNDERSTOOD + "('e')"),
    ("out", "uint8_t|float32_t", format_text("f", 8), ValueError,
     "Item size of buffer (8 bytes) does not match size of 'float32_t' (4 bytes)"),
    # Requests the exporter refuses: its own exception and text.
    ("image", "uint8_t|float64_t", read_only("u1"), ValueError, "buffer source array is read-only"),
    ("mask", "uint8_t|float64_t", read_only("u1"), ValueError, "buffer source array is read-only"),
    ("image", "uint8_t|float64_t", lambda shape: memoryview(bytes(math.prod(shape))).cast("B", shape),
     BufferError, "memoryview: underlying buffer is not writable"),
    ("footprint", "uint8_t|float64_t", strided("u1"), ValueError, "ndarray is not C-contiguous"),
    ("out", "uint8_t|float64_t", lambda shape: memoryview(strided("f8")(shape)), BufferError,
     "memoryview: underlying buffer is not C-contiguous"),
    ("footprint", "uint8_t|float64_t", lambda shape: 7, TypeError, "a bytes-like object is required, not 'int'"),
    # Number of axes.
    ("image", "uint8_t|float64_t", lambda shape: np.zeros(shape + (1,), "u1"), ValueError,
     "Buffer has wrong number of dimensions (expected 2, got 3)"),
    ("mask", "uint8_t|float64_t", lambda shape: np.zeros(shape[0], "u1"), ValueError,
     "Buffer has wrong number of dimensions (expected 2, got 1)"),
    ("out", "uint8_t|float64_t", lambda shape: np.zeros(shape[:-1]), ValueError,
     "Buffer has wrong number of dimensions (expected 3, got 2)"),
]

SLOTS = ("image", "footprint", "mask", "out")


def slot_shape(slot):
    return OUT_SHAPE if slot == "out" else IMAGE_SHAPE


def entry_arguments(key, **arrays):
    image_type = "u1" if key.startswith("uint8_t") else "u2"
    out_type = {"uint8_t": "u1", "uint16_t": "u2", "float32_t": "f4", "float64_t": "f8"}[key.split("|")[1]]
    values = dict(image=np.zeros(IMAGE_SHAPE, image_type), footprint=np.ones((3, 3), np.uint8),
                  mask=None, out=np.zeros(OUT_SHAPE, out_type))
    values.update(arrays)
    return [values[slot] for slot in SLOTS] + [0, 0, 256]


@pytest.mark.parametrize("slot,key,make,error,message", ACQUISITIONS,
                         ids=[f"{row[0]}-{i}" for i, row in enumerate(ACQUISITIONS)])
def test_slot_accepts_or_refuses_buffer(slot, key, make, error, message):
    argument = make(slot_shape(slot))
    references = sys.getrefcount(argument)
    arguments = entry_arguments(key, **{slot: argument})
    entry = basicrank._autolevel[key]
    if error is None:
        assert entry(*arguments) is None
    else:
        with pytest.raises(error) as caught:
            entry(*arguments)
        assert str(caught.value) == message
        del caught
    del arguments
    # The buffer went back to its exporter, accepted or refused.
    assert sys.getrefcount(argument) == references
    if isinstance(argument, memoryview):
        argument.release()


@pytest.mark.parametrize("slot", SLOTS)
def test_array_with_no_element_skips_layout_tests(slot):
    arguments = entry_arguments("uint8_t|float64_t", image=np.zeros((0, 3), np.uint8),
                                out=np.zeros((0, 3, 1)))
    shape = (0, 3, 1) if slot == "out" else (0, 3)
    format, itemsize = ("d", 8) if slot == "out" else ("B", 1)
    arguments[SLOTS.index(slot)] = exported(format, itemsize, shape, strides=(5, 3, 7)[:len(shape)])
    assert basicrank._autolevel["uint8_t|float64_t"](*arguments) is None


def test_axis_of_extent_one_may_have_any_stride():
    image = exported("B", 1, (1, 3), strides=(-17, 1))
    out = exported("d", 8, (1, 3, 1), strides=(99, 8, 8))
    footprint = np.ones((1, 1), np.uint8)
    assert basicrank._autolevel["uint8_t|float64_t"](image, footprint, None, out, 0, 0, 256) is None


@pytest.mark.parametrize("slot", SLOTS)
def test_three_dimensional_slot_counts_its_axes(slot):
    entry = basicrank._autolevel_3D["uint8_t|float64_t"]
    arguments = [np.zeros((2, 2, 2), np.uint8), np.ones((1, 1, 1), np.uint8), None,
                 np.zeros((2, 2, 2, 1)), 0, 0, 0, 256]
    expected = 4 if slot == "out" else 3
    arguments[SLOTS.index(slot)] = np.zeros((2,) * (expected - 1), np.float64 if slot == "out" else np.uint8)
    with pytest.raises(ValueError, match=rf"^Buffer has wrong number of dimensions \(expected {expected}, "
                                         rf"got {expected - 1}\)$"):
        entry(*arguments)


def test_one_array_in_two_slots_is_acquired_twice():
    shared = np.zeros(IMAGE_SHAPE, np.uint8)
    references = sys.getrefcount(shared)
    basicrank._autolevel["uint8_t|float64_t"](shared, shared, shared, np.zeros(OUT_SHAPE), 0, 0, 256)
    assert sys.getrefcount(shared) == references


def test_bytearray_exporter_is_free_after_refusal():
    # A bytearray cannot change size while a buffer of it is exported.
    storage = bytearray(6)
    with pytest.raises(ValueError, match="wrong number of dimensions"):
        basicrank._autolevel["uint8_t|float64_t"](storage, None, None, np.zeros(OUT_SHAPE), 0, 0, 256)
    storage.extend(b"more")
