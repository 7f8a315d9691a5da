"""The bundled sample data (made here, public domain; see demo/make_sample.py)."""

import os

import cv2
import numpy as np

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "demo", "data")


def sample_image():
    """2048x2048 uint8 grayscale landscape."""
    image = cv2.imread(os.path.join(DATA, "landscape.png"), cv2.IMREAD_UNCHANGED)
    if image is None:
        raise FileNotFoundError(os.path.join(DATA, "landscape.png"))
    return image


def sample_volume():
    """128^3 uint8 volume of blobs."""
    with np.load(os.path.join(DATA, "blobs.npz")) as data:
        return data["volume"]


def disk(radius):
    """2-D footprint: the pixels within `radius` of the centre."""
    y, x = np.mgrid[-radius:radius + 1, -radius:radius + 1]
    return (x * x + y * y <= radius * radius).astype(np.uint8)


def ball(radius):
    """3-D footprint: the voxels within `radius` of the centre."""
    z, y, x = np.mgrid[-radius:radius + 1, -radius:radius + 1, -radius:radius + 1]
    return (x * x + y * y + z * z <= radius * radius).astype(np.uint8)
