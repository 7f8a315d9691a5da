"""A caller's thread that writes the image or the footprint while a filter
runs (the engine releases the interpreter lock) may change the result, never
the memory the engine touches: every value is read once, and the n_bins check
and the histogram index come from that one read. Under AddressSanitizer
(make sanitize) a second read shows as a heap overflow within a few calls."""

import os
import threading
import time

import numpy as np
import pytest

from vantrel.filters.rank import basicrank

# Longer in the sanitized run, where a fault shows as a report.
SECONDS = float(os.environ.get("VANTREL_RACE_SECONDS", "0.5"))

# (target, image dtype, masked): a thread flips image values between 1 and the
# dtype's largest value, or footprint values between 1 and 0, while _maximum
# runs with n_bins 2.
CASES = [("image", np.uint8, False), ("image", np.uint8, True),
         ("image", np.uint16, False), ("image", np.uint16, True),
         ("footprint", np.uint8, False), ("footprint", np.uint16, True)]


@pytest.mark.parametrize("target,dtype,masked", CASES,
                         ids=[f"{t}-{np.dtype(d).name}-{'mask' if m else 'nomask'}"
                              for t, d, m in CASES])
def test_values_written_during_a_call_are_read_once(target, dtype, masked):
    rng = np.random.default_rng(7)
    image = np.ones((96, 96), dtype)
    footprint = np.ones((31, 31), np.uint8)
    mask = (rng.random(image.shape) < 0.7).astype(np.uint8) if masked else None
    out = np.zeros(image.shape + (1,), np.uint8)
    flipped = image if target == "image" else footprint
    flip_bits = 1 ^ np.iinfo(dtype).max if target == "image" else 1
    toggle = np.full(flipped.shape, flip_bits, flipped.dtype)
    toggle[::2] = 0  # half the rows stay put, so calls also see mixed values
    stop = threading.Event()

    def flip():
        while not stop.is_set():
            np.bitwise_xor(flipped, toggle, out=flipped)

    flipper = threading.Thread(target=flip)
    flipper.start()
    calls = refused = 0
    try:
        deadline = time.monotonic() + SECONDS
        while time.monotonic() < deadline:
            calls += 1
            try:
                basicrank._maximum(image, footprint, mask, out, 0, 0, 2)
            except ValueError as error:
                assert "does not fit the histogram" in str(error)
                refused += 1
                continue
            assert out.max() <= 1
    finally:
        stop.set()
        flipper.join()
    assert calls > 0
    if target == "image":
        assert refused > 0  # the flips were seen
