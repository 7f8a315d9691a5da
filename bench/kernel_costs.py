"""Kernel costs at radius 7 on one thread, beside the engine's trivial kernel,
on random uint8 values and on the 2048x2048 sample image: runs
build/tests/bench/engine_throughput (built by `make cpp-tests`) pinned to one
CPU when taskset exists."""

import os
import shutil
import subprocess
import sys
import tempfile

from sample_data import sample_image

ENGINE_THROUGHPUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                 "build", "tests", "bench", "engine_throughput")


def main(cpu):
    pin = ["taskset", "-c", str(cpu)] if shutil.which("taskset") else []
    print("random uint8 image", flush=True)
    subprocess.run(pin + [ENGINE_THROUGHPUT, "--kernels"], check=True)
    with tempfile.TemporaryDirectory() as folder:
        raw = os.path.join(folder, "landscape.raw")
        sample_image().tofile(raw)
        print("\nsample landscape image", flush=True)
        subprocess.run(pin + [ENGINE_THROUGHPUT, "--kernels", raw], check=True)


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 0)
