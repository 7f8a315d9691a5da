// Memory that one thread of a call writes on its own is laid out so that no
// other thread's data shares a cache line with it, nor lies where the
// processor prefetches on its behalf: otherwise one thread's writes evict the
// lines that another is using (false sharing), and the threads run at a
// fraction of their speed alone.
#pragma once

#include <Python.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "histbase/zeroed_buffer.h"

namespace vantrel::histbase {

/// Two cache lines: the adjacent-line prefetcher fetches lines in 128-byte
/// pairs, so two threads' values in one pair still collide.
inline constexpr size_t line_pair = 128;

/// The streaming prefetcher follows a run of reads ahead, up to the end of the
/// 4 KiB block they lie in. A kernel's scan from bin 0 upward therefore pulls
/// in the lines after the bins it reads; with a histogram on blocks of its own
/// those lines are never another thread's (measured: with histograms only on
/// line pairs, n_bins 256 still ran 10-20% slower than 512 on 8 threads).
inline constexpr size_t prefetch_block = 4096;

/// Zeroed items that start on an `Alignment` boundary and fill whole
/// `Alignment` blocks: no other allocation, and no other thread's buffer, has
/// a byte in those blocks.
template <class T>
class aligned_zeroed_buffer {
  public:
    aligned_zeroed_buffer() noexcept = default;
    aligned_zeroed_buffer(zeroed_buffer<char> block, T* items) noexcept
        : block_(std::move(block)), items_(items) {}

    T* get() const noexcept { return items_; }
    explicit operator bool() const noexcept { return items_ != nullptr; }

  private:
    zeroed_buffer<char> block_;  ///< the items' blocks, and up to a block before them
    T* items_ = nullptr;         ///< the first block boundary in `block_`
};

/// `count` zeroed items on `Alignment` blocks of their own, or null when they
/// cannot be allocated (also when the size does not fit the address space).
/// calloc keeps large histograms lazily zeroed, page by page as they are used.
template <class T, size_t Alignment>
aligned_zeroed_buffer<T> allocate_aligned_zeroed(Py_ssize_t count) noexcept {
    static_assert(Alignment % alignof(T) == 0 && Alignment % line_pair == 0);
    const size_t items = static_cast<size_t>(std::max<Py_ssize_t>(count, 1));
    size_t bytes = 0;
    size_t block_bytes = 0;  // bytes rounded up to whole blocks
    size_t allocated = 0;    // and room to move the start to the next boundary
    if (__builtin_mul_overflow(items, sizeof(T), &bytes) ||
        __builtin_add_overflow(bytes, Alignment - 1, &block_bytes))
        return {};
    block_bytes -= block_bytes % Alignment;
    if (__builtin_add_overflow(block_bytes, Alignment - 1, &allocated)) return {};
    zeroed_buffer<char> block(static_cast<char*>(std::calloc(allocated, 1)));
    if (!block) return {};
    const uintptr_t start = reinterpret_cast<uintptr_t>(block.get());
    const uintptr_t aligned = (start + Alignment - 1) / Alignment * Alignment;
    T* const first = reinterpret_cast<T*>(block.get() + (aligned - start));
    return {std::move(block), first};
}

/// One value per thread, alone on its line pair (an array of these keeps the
/// threads' values apart).
template <class T>
struct alignas(line_pair) line_pair_slot {
    T value{};
};

}  // namespace vantrel::histbase
