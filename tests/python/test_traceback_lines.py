"""Each failing step of a filter call reports one traceback entry named after
the filter, at the filter's definition line plus the step's offset."""

import traceback

import numpy as np
import pytest

from vantrel.filters.rank import basicrank

# (filter, definition line)
FILTERS = [
    ("_autolevel", 425), ("_autolevel_3D", 435),
    ("_gradient", 467), ("_gradient_3D", 477),
    ("_maximum", 488), ("_maximum_3D", 498),
    ("_minimum", 593), ("_minimum_3D", 603),
    ("_geometric_mean", 530), ("_geometric_mean_3D", 540),
    ("_median", 572), ("_median_3D", 582),
    ("_modal", 635), ("_modal_3D", 645),
    ("_pop", 656), ("_pop_3D", 666),
    ("_sum", 677), ("_sum_3D", 687),
    ("_majority", 792), ("_majority_3D", 802),
]


def arguments(dimension):
    shape = (4,) * dimension
    return dict(image=np.zeros(shape, np.uint8), footprint=np.ones((3,) * dimension, np.uint8),
                mask=None, out=np.zeros(shape + (1,), np.float64),
                shifts=[0] * dimension, n_bins=256)


def failing_steps(dimension):
    """(step, change to the arguments, exception, offset from the definition line)."""
    n_bins_offset = 4 if dimension == 2 else 5
    engine_offset = 6 if dimension == 2 else 7
    read_only = np.zeros((3,) * dimension, np.uint8)
    read_only.flags.writeable = False
    return [
        ("binding", lambda a: a.update(n_bins=None, drop_n_bins=True), TypeError, 0),
        ("footprint", lambda a: a.update(footprint=read_only), ValueError, 1),
        ("mask", lambda a: a.update(mask=np.ones((2,) * (dimension + 1), np.uint8)), ValueError, 2),
        ("out", lambda a: a.update(out=a["out"][:, ::-1]), ValueError, 3),
        ("shift", lambda a: a["shifts"].__setitem__(0, 128), OverflowError, 4),
        ("n_bins", lambda a: a.update(n_bins=3.0), TypeError, n_bins_offset),
        ("engine", lambda a: a["image"].fill(200) or a.update(n_bins=100), ValueError, engine_offset),
    ]


CASES = [(name, line, step) for name, line in FILTERS
         for step in range(len(failing_steps(3 if name.endswith("_3D") else 2)))]


@pytest.mark.parametrize("name,line,step", CASES)
def test_failing_step_reports_its_line(name, line, step):
    dimension = 3 if name.endswith("_3D") else 2
    label, change, exception, offset = failing_steps(dimension)[step]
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
        (f"vantrel.filters.rank.basicrank.{name}", "basicrank", line + offset)], label
