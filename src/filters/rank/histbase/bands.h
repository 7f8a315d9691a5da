// Running one call's lines in bands on parallel threads. Threads are started
// and joined within the call, so nothing survives it (safe across fork).
#pragma once

#include <Python.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace vantrel::histbase {

/// Process-wide thread count forced on every engine call; 0 = automatic.
inline std::atomic<int> forced_thread_count{0};

/// Forces the number of threads of later engine calls in this process (for
/// tests and benchmarks); 0 restores the automatic choice.
inline void set_thread_limit(int limit) noexcept {
    forced_thread_count.store(std::max(limit, 0), std::memory_order_relaxed);
}

/// CPUs this process may run on.
inline int usable_cpus() noexcept {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        return std::max(CPU_COUNT(&allowed), 1);
    return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

/// Histogram updates that justify one more thread: below this, starting and
/// joining it costs about as much as it saves.
inline constexpr Py_ssize_t work_per_thread = Py_ssize_t{1} << 18;

/// Threads for `lines` lines of `work` histogram updates in all: the forced
/// count when one is set, else one per CPU as far as the work justifies it;
/// never more than the lines.
inline int choose_thread_count(Py_ssize_t lines, Py_ssize_t work) noexcept {
    const int forced = forced_thread_count.load(std::memory_order_relaxed);
    const Py_ssize_t wanted =
        forced > 0 ? forced : std::min<Py_ssize_t>(usable_cpus(), work / work_per_thread);
    return static_cast<int>(std::clamp<Py_ssize_t>(wanted, 1, std::max<Py_ssize_t>(lines, 1)));
}

/// First item of `band` when `count` items are split into `bands` contiguous
/// bands whose sizes differ by at most 1.
inline Py_ssize_t band_start(Py_ssize_t count, int bands, int band) noexcept {
    return band * (count / bands) + std::min<Py_ssize_t>(band, count % bands);
}

/// Runs work(band, first, last) for each of `bands` bands of [0, count):
/// band 0 on the calling thread, the others on threads of their own, all
/// joined before returning. A band whose thread cannot be started runs on the
/// calling thread instead.
template <class Work>
void run_in_bands(Py_ssize_t count, int bands, const Work& work) noexcept {
    std::vector<std::thread> started;
    try {
        started.reserve(static_cast<size_t>(bands - 1));
    } catch (...) {
    }
    for (int band = 1; band < bands; ++band) {
        const Py_ssize_t first = band_start(count, bands, band);
        const Py_ssize_t last = band_start(count, bands, band + 1);
        try {
            started.emplace_back([&work, band, first, last] { work(band, first, last); });
        } catch (...) {
            work(band, first, last);
        }
    }
    work(0, 0, band_start(count, bands, 1));
    for (std::thread& thread : started) thread.join();
}

/// Runs `task` with the interpreter lock released. `task` joins every thread
/// it starts before it returns, so no worker outlives the release. Taking the
/// lock back while the interpreter is finalising ends this thread with a
/// forced unwind (pthread_exit); it must pass through every frame from here to
/// the thread's start, so neither this function nor any caller up to the
/// interpreter is noexcept or swallows it.
template <class Task>
void without_interpreter_lock(const Task& task) {
    Py_BEGIN_ALLOW_THREADS
    task();
    Py_END_ALLOW_THREADS
}

}  // namespace vantrel::histbase
