"""The header that every benchmark table starts with: which code ran, on which
processor, at which kernel level, on how many threads and beside which
versions of the peers, so that a figure can be traced to the run that made it.
"""

import functools
import os
import subprocess
import sys

import cv2
import numpy
import scipy

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir)
MODULE = "vantrel.filters.rank.basicrank"
VARIABLE = "VANTREL_KERNEL_LEVEL"
# The kernel levels, lowest first, as the header names them.
LEVEL_NAMES = {"baseline": "baseline", "v3": "v3 (AVX2)", "v4": "v4 (AVX-512)"}
# The CPU flags (as /proc/cpuinfo spells them) that each level needs beyond the one below.
LEVEL_FLAGS = {"v3": {"avx", "avx2", "bmi1", "bmi2", "f16c", "fma", "movbe", "abm", "xsave"},
               "v4": {"avx512f", "avx512bw", "avx512cd", "avx512dq", "avx512vl"}}


def _git(*arguments):
    return subprocess.run(["git", "-C", ROOT, *arguments], capture_output=True, text=True,
                          check=True).stdout.strip()


@functools.cache
def commit():
    """Short hash of HEAD, with "+changes" when the tree differs from it."""
    try:
        head = _git("rev-parse", "--short", "HEAD")
        return head + ("+changes" if _git("status", "--porcelain") else "")
    except (OSError, subprocess.CalledProcessError):
        return "unknown (not a git checkout)"


def _cpuinfo():
    try:
        with open("/proc/cpuinfo") as file:
            return file.read().splitlines()
    except OSError:
        return []


def _cpuinfo_field(name):
    for line in _cpuinfo():
        key, _, value = line.partition(":")
        if key.strip() == name:
            return value.strip()
    return ""


@functools.cache
def cpu_model():
    return _cpuinfo_field("model name") or "unknown"


def _module_imports_at(level):
    probe = subprocess.run([sys.executable, "-c", f"import {MODULE}"],
                           env={**os.environ, VARIABLE: level}, capture_output=True)
    return probe.returncode == 0


@functools.cache
def _build_ignores_variable():
    # A build with the override refuses a level that does not exist.
    return _module_imports_at("no-such-level")


def _level_from_cpu_flags():
    flags = set(_cpuinfo_field("flags").split())
    level = "baseline"
    for candidate, needed in LEVEL_FLAGS.items():
        if not needed <= flags:
            break
        level = candidate
    return level


@functools.cache
def highest_kernel_level():
    """The highest level the module accepts when named, found by importing it
    in a subprocess once per level; from the CPU flags when this build
    ignores VANTREL_KERNEL_LEVEL."""
    if _build_ignores_variable():
        return (f"{LEVEL_NAMES[_level_from_cpu_flags()]} by the CPU flags in /proc/cpuinfo "
                f"(this build ignores {VARIABLE})")
    for level in reversed(LEVEL_NAMES):
        if _module_imports_at(level):
            return f"{LEVEL_NAMES[level]}, the highest the module accepts"
    return "unknown (the module imports at no level)"


def module_kernel_level():
    """The level this process's module runs: the one VANTREL_KERNEL_LEVEL
    names when it is set and the build honours it, else the highest."""
    named = os.environ.get(VARIABLE)
    if named and not _build_ignores_variable():
        return f"{LEVEL_NAMES.get(named, named)}, named by {VARIABLE}"
    return highest_kernel_level()


def one_and_all_threads():
    return f"1 and {len(os.sched_getaffinity(0))} (all CPUs the process may use)"


def print_header(title, threads, kernel_level=None):
    """Prints the title and the provenance lines. `threads` says which thread
    counts the table uses; `kernel_level` replaces the module's level for a
    table that is not made through the module."""
    print(f"\n=== {title}")
    print(f"commit: {commit()} | CPU: {cpu_model()} | "
          f"kernel level: {kernel_level or module_kernel_level()}")
    print(f"threads: {threads} | NumPy {numpy.__version__}, SciPy {scipy.__version__}, "
          f"OpenCV {cv2.__version__}", flush=True)
