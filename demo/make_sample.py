"""Renders the bundled sample data: a synthetic 8-bit grayscale landscape
(2048x2048) and a 128^3 volume of blobs. Both are made here by this script
and are dedicated to the public domain (CC0), like the script itself.

Run once to (re)create demo/data/landscape.png and demo/data/blobs.npz; the
output is deterministic.
"""

import os

import cv2
import numpy as np
from scipy import ndimage as ndi

HERE = os.path.dirname(os.path.abspath(__file__))


def landscape(size=2048, seed=2026):
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:size, 0:size] / size
    sky = 200 - 90 * y
    sun = 250 * np.exp(-(((x - 0.75) ** 2 + (y - 0.2) ** 2) / 0.004))
    image = np.maximum(sky, sun)
    for layer, (base, amplitude, tone) in enumerate([(0.45, 0.08, 150), (0.6, 0.06, 105), (0.75, 0.05, 60)]):
        phases = rng.random(4) * 2 * np.pi
        ridge = base + amplitude * sum(np.sin(2 * np.pi * (k + 1) * x + phases[k]) / (k + 1) for k in range(4))
        image = np.where(y > ridge, tone - 40 * (y - ridge), image)
    for _ in range(300):  # trees on the front hill
        cx, cy = rng.random(), 0.78 + 0.2 * rng.random()
        rx, ry = 0.004 + 0.006 * rng.random(), 0.01 + 0.02 * rng.random()
        image = np.where(((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 < 1, 25 + 30 * rng.random(), image)
    texture = ndi.gaussian_filter(rng.normal(0, 1, (size, size)), 3) * 40
    grain = rng.normal(0, 4, (size, size))
    return np.clip(ndi.gaussian_filter(image, 1.2) + texture + grain, 0, 255).astype(np.uint8)


def blobs(size=128, seed=7):
    rng = np.random.default_rng(seed)
    field = ndi.gaussian_filter(rng.normal(0, 1, (size, size, size)), 4)
    field = (field - field.min()) / (field.max() - field.min())
    noise = rng.normal(0, 0.03, field.shape)
    return np.clip((field + noise) * 255, 0, 255).astype(np.uint8)


if __name__ == "__main__":
    os.makedirs(os.path.join(HERE, "data"), exist_ok=True)
    cv2.imwrite(os.path.join(HERE, "data", "landscape.png"), landscape())
    np.savez_compressed(os.path.join(HERE, "data", "blobs.npz"), volume=blobs())
