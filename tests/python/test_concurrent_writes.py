"""A caller's thread that writes the image while a filter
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

# (image dtype, masked, large): a thread flips one row of the image between 1
# and `large` while _maximum runs with n_bins 2. A large value of 2 would
# count one slot past the histogram's end, where AddressSanitizer's red zone
# is sure to catch it. The rows are long so that the thread flips them many
# times during one call.
CASES = [(np.uint8, False, 2), (np.uint8, True, 2), (np.uint8, False, 255),
         (np.uint16, False, 2), (np.uint16, True, 2), (np.uint16, True, 65535)]


@pytest.mark.parametrize("dtype,masked,large", CASES,
                         ids=[f"{np.dtype(d).name}-{'mask' if m else 'nomask'}-{v}"
                              for d, m, v in CASES])
def test_image_values_written_during_a_call_are_read_once(dtype, masked, large):
    rng = np.random.default_rng(7)
    image = np.ones((12, 4096), dtype)
    footprint = np.ones((3, 3), np.uint8)
    mask = (rng.random(image.shape) < 0.7).astype(np.uint8) if masked else None
    out = np.zeros(image.shape + (1,), np.uint8)
    flipped = image[5]
    flip_bits = 1 ^ large
    stop = threading.Event()

    def flip():
        # Large enough for NumPy to run it without the interpreter lock.
        while not stop.is_set():
            np.bitwise_xor(flipped, flip_bits, out=flipped)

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
