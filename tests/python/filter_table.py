"""The module's filters as the tests know them: every filter in definition
order with its definition line, and where each
step of a typed entry puts its traceback entry."""

# Every filter, in definition order, with its definition line.
ROWS = [
    ("_autolevel", 425), ("_autolevel_3D", 435), ("_equalize", 446), ("_equalize_3D", 456),
    ("_gradient", 467), ("_gradient_3D", 477), ("_maximum", 488), ("_maximum_3D", 498),
    ("_mean", 509), ("_mean_3D", 519), ("_geometric_mean", 530), ("_geometric_mean_3D", 540),
    ("_subtract_mean", 551), ("_subtract_mean_3D", 561), ("_median", 572), ("_median_3D", 582),
    ("_minimum", 593), ("_minimum_3D", 603), ("_enhance_contrast", 614),
    ("_enhance_contrast_3D", 624), ("_modal", 635), ("_modal_3D", 645), ("_pop", 656),
    ("_pop_3D", 666), ("_sum", 677), ("_sum_3D", 687), ("_threshold", 698),
    ("_threshold_3D", 708), ("_noise_filter", 719), ("_noise_filter_3D", 729),
    ("_entropy", 740), ("_entropy_3D", 750), ("_otsu", 761), ("_otsu_3D", 771),
    ("_windowed_hist", 782), ("_majority", 792), ("_majority_3D", 802),
]
DEFINITION_LINES = dict(ROWS)


def dimension_of(name):
    return 3 if name.endswith("_3D") else 2


def step_offset(step, dimension):
    """The offset from the definition line of the traceback entry that a
    failing step of a typed entry reports: the binding and the image 0, the
    footprint 1, the mask 2, out 3, any shift 4, n_bins and the engine after
    the shifts."""
    fixed = {"binding": 0, "image": 0, "footprint": 1, "mask": 2, "out": 3, "shift": 4}
    return fixed[step] if step in fixed else {"n_bins": dimension + 2, "engine": dimension + 4}[step]
