"""Start-up of vantrel.filters.rank.basicrank: what a failing step reports,
and that a started module stays the same module.

Each failure is provoked in a fresh interpreter, with a fake module standing
in for a sibling engine module or a part of NumPy before the import."""

import importlib
import json
import os
import pathlib
import subprocess
import sys
import textwrap

import pytest

import vantrel

MODULE = "vantrel.filters.rank.basicrank"
PACKAGE_ROOT = str(pathlib.Path(vantrel.__file__).resolve().parents[1])
CHILD_ENV = {**os.environ, "PYTHONPATH": PACKAGE_ROOT}

# Helpers of the child interpreter. `attempt()` imports the module and
# describes the outcome: exception, text, traceback entries and the same for
# its context.
PRELUDE = textwrap.dedent('''
    import ctypes, importlib, json, sys, traceback, types, warnings
    import numpy

    MODULE = "vantrel.filters.rank.basicrank"
    KEEP = []

    capsule_new = ctypes.pythonapi.PyCapsule_New
    capsule_new.restype = ctypes.py_object
    capsule_new.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]
    capsule_name = ctypes.pythonapi.PyCapsule_GetName
    capsule_name.restype = ctypes.c_char_p
    capsule_name.argtypes = [ctypes.py_object]

    def capsule(address, name):
        KEEP.append(name)
        return capsule_new(address, name, None)

    def array_api(abi=0x1000009, feature=14, byte_order=1, name=None):
        """A capsule over a table whose entries 0, 211 and 210 report these values."""
        version = ctypes.CFUNCTYPE(ctypes.c_uint)
        order = ctypes.CFUNCTYPE(ctypes.c_int)
        functions = {0: version(lambda: abi), 211: version(lambda: feature),
                     210: order(lambda: byte_order)}
        table = (ctypes.c_void_p * 212)()
        for index, function in functions.items():
            table[index] = ctypes.cast(function, ctypes.c_void_p).value
        KEEP.append((functions, table))
        return capsule(ctypes.addressof(table), name)

    def fake_module(name, **attributes):
        module = types.ModuleType(name)
        module.__dict__.update(attributes)
        sys.modules[name] = module
        return module

    def real_engine(dimension):
        return importlib.import_module(
            "vantrel.filters.rank.histbase" + ("_3d" if dimension == 3 else ""))

    def entries(tb):
        return [[frame.name, frame.lineno] for frame in traceback.extract_tb(tb)]

    def describe(error):
        if error is None:
            return None
        return {"type": type(error).__name__, "text": str(error),
                "entries": entries(error.__traceback__)}

    def attempt():
        try:
            module = importlib.import_module(MODULE)
        except BaseException as error:
            outcome = describe(error)
            outcome["context"] = describe(error.__context__)
            return outcome
        return {"type": None, "filters": sorted(name for name in vars(module)
                                                if not name.startswith("__"))}

    def report(value):
        print(json.dumps(value))
''')


def run_child(*parts):
    """Runs PRELUDE and the parts in a fresh interpreter; the last line it
    prints, as JSON."""
    code = PRELUDE + "".join(textwrap.dedent(part) for part in parts)
    result = subprocess.run([sys.executable, "-c", code],
                            capture_output=True, text=True, env=CHILD_ENV, timeout=120)
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout.strip().splitlines()[-1])


INIT_ENTRY = "init vantrel.filters.rank.basicrank"


def init_line(outcome):
    """The line of the start-up's own traceback entry (None when absent)."""
    lines = [line for name, line in outcome["entries"] if name == INIT_ENTRY]
    assert len(lines) <= 1
    return lines[0] if lines else None


def adjacent(entries, outer, inner):
    """Whether entry `inner` directly follows entry `outer` in the traceback."""
    return [list(outer), list(inner)] in [list(pair) for pair in zip(entries, entries[1:])]


# ---------------------------------------------------------------- engine import

ENGINE_FAILURES = [
    # (what the fake sibling does, exception, text)
    pytest.param('''
        exports = dict(real_engine(3).engine_exports)
        del exports["_core_3D[uint16_t|float64_t]"]
        fake_module("vantrel.filters.rank.histbase_3d", engine_exports=exports)
        ''', "ImportError",
        "vantrel.filters.rank.histbase_3d does not export expected C function "
        "_core_3D[uint16_t|float64_t]", id="missing-entry"),
    pytest.param('''
        exports = dict(real_engine(2).engine_exports)
        del exports["_core[uint8_t|uint16_t]"], exports["_core[uint16_t|uint8_t]"]
        fake_module("vantrel.filters.rank.histbase", engine_exports=exports)
        ''', "ImportError",  # variants are taken by out type first, then image type
        "vantrel.filters.rank.histbase does not export expected C function "
        "_core[uint16_t|uint8_t]", id="first-missing-in-import-order"),
    pytest.param('''
        exports = dict(real_engine(2).engine_exports)
        exports["_core[uint16_t|uint8_t]"] = capsule(8, b"void (*)(int)")
        fake_module("vantrel.filters.rank.histbase", engine_exports=exports)
        ''', "TypeError",
        "C function vantrel.filters.rank.histbase._core[uint16_t|uint8_t] has wrong signature "
        "(expected {signature}, got void (*)(int))", id="wrong-signature"),
    pytest.param('''
        exports = dict(real_engine(2).engine_exports)
        exports["_core[uint16_t|uint8_t]"] = 8
        fake_module("vantrel.filters.rank.histbase", engine_exports=exports)
        ''', "TypeError", "C function vantrel.filters.rank.histbase._core[uint16_t|uint8_t] has "
        "wrong signature (expected {signature}, got ", id="not-a-capsule"),
    pytest.param('''
        fake_module("vantrel.filters.rank.histbase_3d")
        ''', "AttributeError", "engine_exports", id="no-table"),
    pytest.param('''
        class ClashingKey(str):
            """Shares the hash of the first entry looked up; comparing it fails
            once armed."""
            armed = False
            def __hash__(self):
                return hash("_core[uint8_t|uint8_t]")
            def __eq__(self, other):
                if ClashingKey.armed:
                    raise LookupError("comparison failed")
                return str.__eq__(self, other)
        exports = {ClashingKey("clash"): 0}
        exports.update(real_engine(2).engine_exports)
        ClashingKey.armed = True
        fake_module("vantrel.filters.rank.histbase", engine_exports=exports)
        ''', "LookupError", "comparison failed", id="lookup-error-reported-as-itself"),
]


@pytest.mark.parametrize("setup,exception,text", ENGINE_FAILURES)
def test_engine_import_failure_fails_start_up_then_a_retry_starts_afresh(setup, exception, text):
    outcome = run_child('''
        signature = capsule_name(real_engine(2).engine_exports["_core[uint16_t|uint8_t]"]).decode()
        ''' + setup + '''
        failed = attempt()
        for name in ("vantrel.filters.rank.histbase", "vantrel.filters.rank.histbase_3d"):
            sys.modules.pop(name, None)
        report({"failed": failed, "signature": signature, "retry": attempt()})
        ''')
    failed = outcome["failed"]
    assert failed["type"] == exception
    assert text.format(signature=outcome["signature"]) in failed["text"]
    assert init_line(failed) == 1
    assert outcome["retry"]["type"] is None
    assert "_autolevel" in outcome["retry"]["filters"]


# ------------------------------------------------------------ NumPy interface

NUMPY_FAILURES = [
    # (fake _multiarray_umath attributes, cause, cause text)
    ("", "AttributeError", "_ARRAY_API not found"),
    ("_ARRAY_API=42", "RuntimeError", "_ARRAY_API is not PyCapsule object"),
    ("_ARRAY_API=array_api(name=b'named')", "RuntimeError", "_ARRAY_API is NULL pointer"),
    ("_ARRAY_API=array_api(abi=0x1000008)", "RuntimeError",
     "module compiled against ABI version 0x1000009 but this version of numpy is 0x1000008"),
    ("_ARRAY_API=array_api(feature=13)", "RuntimeError",
     "module compiled against API version 0xe but this version of numpy is 0xd"),
    ("_ARRAY_API=array_api(byte_order=0)", "RuntimeError",
     "FATAL: module compiled as unknown endian"),
    ("_ARRAY_API=array_api(byte_order=2)", "RuntimeError",
     "FATAL: module compiled as little endian, but detected different endianness at runtime"),
]


@pytest.mark.parametrize("attributes,cause,cause_text", NUMPY_FAILURES)
def test_numpy_interface_failure_raises_import_error_over_its_cause(attributes, cause, cause_text):
    outcome = run_child(f'''
        fake_module("numpy.core._multiarray_umath", {attributes})
        try:
            raise KeyError("being handled")
        except KeyError as handled:
            failed = attempt()
            still_handled = sys.exc_info()[1] is handled
        report({{"failed": failed, "still_handled": still_handled}})
        ''')
    failed = outcome["failed"]
    assert (failed["type"], failed["text"]) == ("ImportError", "numpy.core.multiarray failed to import")
    assert failed["entries"][-2:] == [[INIT_ENTRY, 15], ["numpy.import_array", 945]]
    context = failed["context"]
    assert (context["type"], context["text"]) == (cause, cause_text)
    assert context["entries"] == [["numpy.import_array", 943]]
    assert outcome["still_handled"]


def test_numpy_interface_accepts_a_newer_feature_version():
    outcome = run_child('''
        fake_module("numpy.core._multiarray_umath", _ARRAY_API=array_api(feature=15))
        report(attempt())
        ''')
    assert outcome["type"] is None


def test_interrupt_while_importing_numpy_is_not_replaced():
    outcome = run_child('''
        class Interrupting:
            def find_spec(self, name, path=None, target=None):
                if name == "numpy.core._multiarray_umath":
                    raise KeyboardInterrupt
        sys.modules.pop("numpy.core._multiarray_umath")
        sys.meta_path.insert(0, Interrupting())
        report(attempt())
        ''')
    assert outcome["type"] == "KeyboardInterrupt"
    assert adjacent(outcome["entries"], (INIT_ENTRY, 15), ("numpy.import_array", 943))


def test_successful_start_up_leaves_the_handled_exception_alone():
    outcome = run_child('''
        try:
            raise KeyError("being handled")
        except KeyError as handled:
            started = attempt()
            report({"started": started["type"] is None,
                    "still_handled": sys.exc_info()[1] is handled})
        ''')
    assert outcome == {"started": True, "still_handled": True}


# ------------------------------------------------------------------ type sizes

TYPE_FAILURES = [
    # (replacement in the fake numpy, exception, text)
    ("ndarray=sized('ndarray', 80)", "ValueError",
     "numpy.ndarray size changed, may indicate binary incompatibility. "
     "Expected 88 from C header, got 80 from PyObject"),
    ("ufunc=42", "TypeError", "numpy.ufunc is not a type object"),
    ("generic=None", "TypeError", "numpy.generic is not a type object"),
]

SIZED_NUMPY = '''
    def sized(name, size):
        """A type whose instances take `size` bytes: 16 plus 8 per slot."""
        return type(name, (), {"__slots__": tuple(f"s{i}" for i in range((size - 16) // 8))})

    def fake_numpy(**replacements):
        real = sys.modules["numpy"]
        fake_module("numpy", **{**vars(real), **replacements})
'''


@pytest.mark.parametrize("replacement,exception,text", TYPE_FAILURES)
def test_type_that_is_too_small_or_no_type_fails_start_up(replacement, exception, text):
    outcome = run_child(SIZED_NUMPY, f'''
        fake_numpy({replacement})
        report(attempt())
        ''')
    assert (outcome["type"], outcome["text"]) == (exception, text)
    assert init_line(outcome) == 1


def test_larger_types_warn_only_where_their_layout_is_relied_on():
    outcome = run_child(SIZED_NUMPY, '''
        fake_numpy(generic=sized("generic", 24), ndarray=sized("ndarray", 96))
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            started = attempt()
        report({"started": started["type"],
                "warnings": [[w.category.__name__, str(w.message)] for w in caught]})
        ''')
    assert outcome == {"started": None, "warnings": [[
        "RuntimeWarning", "numpy.generic size changed, may indicate binary incompatibility. "
        "Expected 16 from C header, got 24 from PyObject"]]}


def test_size_warning_raised_as_error_fails_start_up():
    outcome = run_child(SIZED_NUMPY, '''
        fake_numpy(generic=sized("generic", 24))
        warnings.simplefilter("error")
        report(attempt())
        ''')
    assert outcome["type"] == "RuntimeWarning"
    assert outcome["text"].startswith("numpy.generic size changed")
    assert init_line(outcome) == 1


# ------------------------------------------------------ interpreter and builtins

# Every builtin that start-up requires but ImportError, without which the
# interpreter's own import machinery fails before the module's start-up runs.
REQUIRED_BUILTINS = ["range", "TypeError", "ValueError", "MemoryError", "enumerate", "Ellipsis",
                     "id", "IndexError"]


@pytest.mark.parametrize("name", REQUIRED_BUILTINS)
def test_missing_builtin_fails_with_name_error(name):
    outcome = run_child(f'''
        import builtins
        saved = builtins.{name}
        del builtins.{name}
        failed = attempt()
        builtins.{name} = saved
        report({{"failed": failed, "retry": attempt()["type"]}})
        ''')
    assert (outcome["failed"]["type"], outcome["failed"]["text"]) == (
        "NameError", f"name '{name}' is not defined")
    assert init_line(outcome["failed"]) == 1
    assert outcome["retry"] is None


def test_import_with_warnings_as_errors_gives_no_warning():
    result = subprocess.run([sys.executable, "-W", "error", "-c", f"import {MODULE}"],
                            capture_output=True, text=True, env=CHILD_ENV,
                            timeout=120)
    assert (result.returncode, result.stderr) == (0, "")


def test_second_interpreter_is_refused():
    outcome = run_child('''
        import _xxsubinterpreters as interpreters
        attempt()
        other = interpreters.create()
        try:
            interpreters.run_string(other, "import vantrel.filters.rank.basicrank")
            report(None)
        except interpreters.RunFailedError as error:
            report(str(error))
        ''')
    assert "ImportError" in outcome
    assert outcome.endswith(": Interpreter change detected - this module can only be loaded into "
                            "one interpreter per process.")


# ------------------------------------------------------------ a started module

def test_reimport_and_reload_give_the_same_module_and_functions():
    module = importlib.import_module(MODULE)
    functions = {name: value for name, value in vars(module).items() if not name.startswith("__")}
    del sys.modules[MODULE]
    again = importlib.import_module(MODULE)
    assert again is module
    assert importlib.reload(module) is module
    assert {name: value for name, value in vars(module).items()
            if not name.startswith("__")} == functions
    assert all(getattr(module, name) is value for name, value in functions.items())


def test_namespace_holds_the_filters_builtins_and_an_empty_test_dict():
    module = importlib.import_module(MODULE)
    import builtins
    assert module.__builtins__ is builtins
    assert module.__test__ == {}
    assert module.__name__ == MODULE
    assert module.__file__ == module.__spec__.origin
    assert module.__package__ == "vantrel.filters.rank"
    assert not hasattr(module, "__path__")
    assert module.__doc__ is None
