// Memory that one thread of a call writes on its own is laid out so that no
// other thread's data shares a cache line with it: otherwise every write by
// one thread evicts the line from the other's cache (false sharing), and the
// threads run at a fraction of their speed alone.
#pragma once

#include <Python.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "histbase/zeroed_buffer.h"

namespace vantrel::histbase {

/// The unit of memory that one thread writes alone: two cache lines, since the
/// processor's adjacent-line prefetcher fetches lines in pairs. Data that two
/// threads write (or one writes while another reads) never shares a unit, so
/// neither thread's writes evict the lines the other is using.
inline constexpr size_t thread_unit = 128;

/// Zeroed items that start on a thread_unit boundary and fill whole units: no
/// other allocation, and no other thread's buffer, shares a line with them.
template <class T>
class unit_aligned_buffer {
  public:
    unit_aligned_buffer() noexcept = default;
    unit_aligned_buffer(zeroed_buffer<char> block, T* items) noexcept
        : block_(std::move(block)), items_(items) {}

    T* get() const noexcept { return items_; }
    explicit operator bool() const noexcept { return items_ != nullptr; }

  private:
    zeroed_buffer<char> block_;  ///< the items' units, and up to a unit before them
    T* items_ = nullptr;         ///< the first unit boundary in the block
};

/// `count` zeroed items on their own units, or null when they cannot be
/// allocated (also when the size does not fit the address space).
template <class T>
unit_aligned_buffer<T> allocate_unit_aligned(Py_ssize_t count) noexcept {
    const size_t items = static_cast<size_t>(std::max<Py_ssize_t>(count, 1));
    size_t bytes = 0;
    size_t unit_bytes = 0;   // bytes rounded up to whole units
    size_t block_bytes = 0;  // and room to move the start to the next unit boundary
    if (__builtin_mul_overflow(items, sizeof(T), &bytes) ||
        __builtin_add_overflow(bytes, thread_unit - 1, &unit_bytes))
        return {};
    unit_bytes -= unit_bytes % thread_unit;
    if (__builtin_add_overflow(unit_bytes, thread_unit - 1, &block_bytes)) return {};
    zeroed_buffer<char> block(static_cast<char*>(std::calloc(block_bytes, 1)));
    if (!block) return {};
    const uintptr_t start = reinterpret_cast<uintptr_t>(block.get());
    const uintptr_t aligned = (start + thread_unit - 1) / thread_unit * thread_unit;
    T* const first = reinterpret_cast<T*>(block.get() + (aligned - start));
    return {std::move(block), first};
}

/// One value per thread, alone on its unit (an array of these keeps the
/// threads' values apart).
template <class T>
struct alignas(thread_unit) unit_slot {
    T value{};
};

}  // namespace vantrel::histbase
