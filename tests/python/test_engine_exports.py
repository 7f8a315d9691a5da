"""The engine modules publish eight variants each, in capsules named by the
signature texts that the filter module matches character for character."""

import ctypes

import pytest

from vantrel.filters.rank import histbase, histbase_3d

IMAGE_TYPES = ("uint8_t", "uint16_t")
OUT_TYPES = ("uint8_t", "uint16_t", "float32_t", "float64_t")
KEYS = [(image, out) for image in IMAGE_TYPES for out in OUT_TYPES]

ENGINES = [
    pytest.param(histbase, "_core", 2, id="histbase"),
    pytest.param(histbase_3d, "_core_3D", 3, id="histbase_3d"),
]

_get_name = ctypes.pythonapi.PyCapsule_GetName
_get_name.restype = ctypes.c_char_p
_get_name.argtypes = [ctypes.py_object]
_get_pointer = ctypes.pythonapi.PyCapsule_GetPointer
_get_pointer.restype = ctypes.c_void_p
_get_pointer.argtypes = [ctypes.py_object, ctypes.c_char_p]


def signature_text(image, out, shifts):
    """The variant's C type: the kernel type, four records, the shifts, two
    float64 pass-through values and three signed sizes."""
    kernel = (
        f"void (*)({out} *, Py_ssize_t, array_view, double, {image}, "
        "Py_ssize_t, Py_ssize_t, double, double, Py_ssize_t, Py_ssize_t)"
    )
    return (
        f"void ({kernel}, array_view, array_view, array_view, array_view, "
        + "int8_t, " * shifts
        + "double, double, Py_ssize_t, Py_ssize_t, Py_ssize_t)"
    )


@pytest.mark.parametrize("module, engine, shifts", ENGINES)
def test_exports_name_each_variant_by_its_signature(module, engine, shifts):
    exports = module.engine_exports
    assert isinstance(exports, dict)
    assert set(exports) == {f"{engine}[{image}|{out}]" for image, out in KEYS}
    for image, out in KEYS:
        capsule = exports[f"{engine}[{image}|{out}]"]
        name = _get_name(capsule)
        assert name.decode() == signature_text(image, out, shifts)
        assert _get_pointer(capsule, name)


def test_sixteen_variants_are_distinct():
    capsules = [*histbase.engine_exports.values(), *histbase_3d.engine_exports.values()]
    names = {_get_name(capsule) for capsule in capsules}
    addresses = {_get_pointer(capsule, _get_name(capsule)) for capsule in capsules}
    assert len(names) == len(addresses) == 16
