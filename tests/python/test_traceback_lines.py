"""Each failing step of a filter call reports one traceback entry named after
the filter, at the filter's definition line plus the step's offset."""

import traceback

import numpy as np
import pytest

from vantrel.filters.rank import basicrank

from filter_table import DEFINITION_LINES, ROWS, dimension_of, step_offset

def arguments(dimension):
    shape = (4,) * dimension
    return dict(image=np.zeros(shape, np.uint8), footprint=np.ones((3,) * dimension, np.uint8),
                mask=None, out=np.zeros(shape + (1,), np.float64),
                shifts=[0] * dimension, n_bins=256)


def failing_steps(dimension):
    """(step, change to the arguments, exception)."""
    read_only = np.zeros((3,) * dimension, np.uint8)
    read_only.flags.writeable = False
    return [
        ("binding", lambda a: a.update(n_bins=None, drop_n_bins=True), TypeError),
        ("footprint", lambda a: a.update(footprint=read_only), ValueError),
        ("mask", lambda a: a.update(mask=np.ones((2,) * (dimension + 1), np.uint8)), ValueError),
        ("out", lambda a: a.update(out=a["out"][:, ::-1]), ValueError),
        ("shift", lambda a: a["shifts"].__setitem__(0, 128), OverflowError),
        ("n_bins", lambda a: a.update(n_bins=3.0), TypeError),
        ("engine", lambda a: a["image"].fill(200) or a.update(n_bins=100), ValueError),
    ]


CASES = [(name, step) for name, _ in ROWS
         for step in range(len(failing_steps(dimension_of(name))))]


@pytest.mark.parametrize("name,step", CASES)
def test_failing_step_reports_its_line(name, step):
    dimension = dimension_of(name)
    label, change, exception = failing_steps(dimension)[step]
    a = arguments(dimension)
    change(a)
    call = [a["image"], a["footprint"], a["mask"], a["out"], *a["shifts"]]
    if not a.get("drop_n_bins"):
        call.append(a["n_bins"])
    with pytest.raises(exception) as caught:
        getattr(basicrank, name)(*call)
    entries = [e for e in traceback.extract_tb(caught.value.__traceback__)
               if e.name.startswith("vantrel.filters.rank.basicrank.")]
    assert [(e.name, e.filename, e.lineno) for e in entries[:1]] == [
        (f"vantrel.filters.rank.basicrank.{name}", "basicrank",
         DEFINITION_LINES[name] + step_offset(label, dimension))], label
