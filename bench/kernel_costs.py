"""The engine program's tables, each after its provenance header, on one CPU.

bench/engine_throughput.cpp's program (built by `make bench-engine`) times
every kernel at radius 7 in turns with the engine's trivial kernel, on random
uint8 values and on the 2048x2048 sample image, then the kernels' histogram
scans per kernel level side by side.
"""

import argparse
import os
import subprocess
import tempfile

from provenance import VARIABLE, highest_kernel_level, print_header
from sample_data import sample_image
from timing import engine_program

QUICK_RUNS = 3


def run_pinned(cpu, arguments):
    """Runs the program with `arguments` on CPU `cpu` only."""
    subprocess.run([engine_program(), *arguments], check=True,
                   preexec_fn=lambda: os.sched_setaffinity(0, {cpu}))


def run(quick=False, cpu=None):
    """The three tables; on the lowest CPU the process may use unless `cpu` is given."""
    cpu = min(os.sched_getaffinity(0)) if cpu is None else cpu
    runs = ["--runs", str(QUICK_RUNS)] if quick else []
    threads = f"1, pinned to CPU {cpu}"
    level = f"{highest_kernel_level()}; the program runs the highest level whatever {VARIABLE} says"
    print_header("kernel costs at radius 7 on random uint8 values, 2048x2048 "
                 "(engine_throughput --kernels)", threads, level)
    run_pinned(cpu, ["--kernels", *runs])
    with tempfile.TemporaryDirectory() as folder:
        raw = os.path.join(folder, "landscape.raw")
        sample_image().tofile(raw)
        print_header("kernel costs at radius 7 on the 2048x2048 sample image "
                     "(engine_throughput --kernels FILE)", threads, level)
        run_pinned(cpu, ["--kernels", raw, *runs])
    print_header("histogram scans per kernel level (engine_throughput --scans)", threads,
                 "every level this processor runs, one column each")
    run_pinned(cpu, ["--scans", *runs])


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("cpu", type=int, nargs="?", help="the CPU to run on")
    parser.add_argument("--quick", action="store_true", help=f"{QUICK_RUNS} runs in place of 7")
    args = parser.parse_args()
    run(args.quick, args.cpu)
