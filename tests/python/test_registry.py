"""The registry of filter functions: what the module namespace holds, the
signature tables, the attributes and code objects of filter functions and
typed entries, and pickling by reference."""

import copy
import gc
import inspect
import pickle
import weakref

import pytest

from vantrel.filters.rank import basicrank

from filter_table import ROWS

MODULE = "vantrel.filters.rank.basicrank"

# What the import machinery puts into every module namespace before start-up.
IMPORT_ATTRIBUTES = ["__name__", "__doc__", "__package__", "__loader__", "__spec__", "__file__"]

KEYS = ["uint8_t|uint8_t", "uint8_t|uint16_t", "uint8_t|float32_t", "uint8_t|float64_t",
        "uint16_t|uint8_t", "uint16_t|uint16_t", "uint16_t|float32_t", "uint16_t|float64_t"]
ARGUMENTS_2D = ("image", "footprint", "mask", "out", "shift_x", "shift_y", "n_bins")
ARGUMENTS_3D = ("image", "footprint", "mask", "out", "shift_x", "shift_y", "shift_z", "n_bins")


def objects_of(name):
    """The filter function and its typed entries."""
    function = getattr(basicrank, name)
    return [function, *function.__signatures__.values()]


def test_namespace_holds_the_37_filters_in_definition_order_builtins_and_test():
    assert len(ROWS) == 37
    assert list(vars(basicrank)) == (IMPORT_ATTRIBUTES + ["__builtins__"]
                                     + [name for name, _ in ROWS] + ["__test__"])
    assert basicrank.__test__ == {}
    assert not hasattr(basicrank, "_windowed_hist_3D")


@pytest.mark.parametrize("name,line", ROWS)
def test_signature_table(name, line):
    function = getattr(basicrank, name)
    table = function.__signatures__
    assert function.__signatures__ is table
    assert list(table) == KEYS
    for entry in table.values():
        assert type(entry) is type(function)
        assert entry.__signatures__ is None
    for attribute in ("__signatures__", "__code__", "__globals__", "__closure__", "__self__"):
        with pytest.raises(AttributeError):
            setattr(function, attribute, None)


@pytest.mark.parametrize("name,line", ROWS)
def test_attributes_of_the_filter_function_and_its_entries(name, line):
    objects = objects_of(name)
    function = objects[0]
    assert function.__name__ == name
    for index, (key, entry) in enumerate(function.__signatures__.items()):
        assert entry is objects[index + 1]
        assert entry.__name__ == f"{name}[{key}]"
    for item in objects:
        assert item.__qualname__ == name
        assert item.__module__ == MODULE
        assert item.__globals__ is vars(basicrank)
        assert item.__code__ is function.__code__
        assert item.__defaults__ == ()
        assert (item.__kwdefaults__, item.__doc__, item.__closure__, item.__self__) \
            == (None, None, None, None)
        assert name in repr(item)
        assert gc.is_tracked(item)
        assert weakref.ref(item)() is item


@pytest.mark.parametrize("name,line", ROWS)
def test_code_object(name, line):
    code = getattr(basicrank, name).__code__
    arguments = ARGUMENTS_3D if name.endswith("_3D") else ARGUMENTS_2D
    assert (code.co_name, code.co_filename, code.co_firstlineno) == (name, "filters/rank/basicrank", line)
    assert (code.co_argcount, code.co_posonlyargcount, code.co_kwonlyargcount, code.co_nlocals) \
        == (len(arguments), 0, 0, len(arguments))
    assert code.co_varnames == arguments
    # Optimised, new locals; the interpreter adds "no free variables" itself.
    assert code.co_flags & ~inspect.CO_NOFREE == inspect.CO_OPTIMIZED | inspect.CO_NEWLOCALS
    assert (code.co_code, code.co_consts, code.co_names) == (b"", (), ())
    parameters = inspect.signature(getattr(basicrank, name)).parameters.values()
    assert [p.name for p in parameters] == list(arguments)
    assert all(p.default is p.empty and p.kind is p.POSITIONAL_OR_KEYWORD for p in parameters)


@pytest.fixture
def entry():
    """A typed entry whose settable attributes are restored after the test."""
    target = basicrank._autolevel_3D["uint16_t|float32_t"]
    names = ("__name__", "__qualname__", "__doc__", "__module__", "__defaults__",
             "__kwdefaults__", "__annotations__")
    saved = {name: getattr(target, name) for name in names}
    saved_dict = dict(target.__dict__)
    yield target
    for name, value in saved.items():
        setattr(target, name, value)
    target.__dict__ = saved_dict


@pytest.mark.parametrize("attribute,accepted,none_reads,refused,text", [
    ("__name__", "renamed", None, 5, "__name__ must be set to a string object"),
    ("__qualname__", "renamed", None, b"x", "__qualname__ must be set to a string object"),
    ("__defaults__", (1,), None, [1], "__defaults__ must be set to a tuple object"),
    ("__kwdefaults__", {"n_bins": 4}, None, [1], "__kwdefaults__ must be set to a dict object"),
    ("__annotations__", {"image": int}, {}, [], "__annotations__ must be set to a dict object"),
    ("__dict__", {"extra": 1}, None, 5, "__dict__ must be set to a dictionary, not a 'int'"),
    ("__doc__", "documented", None, None, None),
    ("__module__", 5, None, None, None),
])
def test_settable_attributes_check_types_as_functions_do(entry, attribute, accepted, none_reads,
                                                         refused, text):
    setattr(entry, attribute, accepted)
    assert getattr(entry, attribute) == accepted
    if text is None:
        setattr(entry, attribute, None)
        assert getattr(entry, attribute) is None
        return
    with pytest.raises(TypeError) as raised:
        setattr(entry, attribute, refused)
    assert str(raised.value) == text
    assert getattr(entry, attribute) == accepted
    if attribute in ("__defaults__", "__kwdefaults__", "__annotations__"):
        setattr(entry, attribute, None)
        assert getattr(entry, attribute) == none_reads


def test_function_attributes_are_shared_with_bound_copies(entry):
    entry.marker = 7

    class Holder:
        method = entry
    assert Holder().method.marker == 7


@pytest.mark.parametrize("name,line", ROWS)
def test_filter_functions_pickle_by_reference(name, line):
    function = getattr(basicrank, name)
    assert function.__reduce__() == name
    assert pickle.loads(pickle.dumps(function)) is function
    assert copy.deepcopy(function) is function
    entry = function["uint8_t|uint8_t"]
    assert entry.__reduce__() == name
    with pytest.raises(pickle.PicklingError):
        pickle.dumps(entry)
