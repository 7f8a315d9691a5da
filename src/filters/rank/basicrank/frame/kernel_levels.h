// What each kernel level's build provides, and the levels this build holds.
// A level is the kernel sources compiled for one x86-64 instruction-set level
// (baseline, v3, v4) in a namespace of its own; start-up registers the typed
// entries of the highest level the processor runs.
#pragma once

#include <Python.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine_interface.h"
#include "filters/filter_list.h"
#include "frame/filter_identity.h"

namespace vantrel::basicrank {

/// The number of rows of the filter list.
#define VANTREL_COUNT_ROW(...) +1
inline constexpr size_t filter_count = 0 VANTREL_FILTER_LIST(VANTREL_COUNT_ROW);
#undef VANTREL_COUNT_ROW

/// A kernel_fn with its types erased; kernel_of restores them.
using erased_kernel = void (*)();

/// What a filter's binding makes of its kernel at one level.
struct filter_binding {
    filter_entries entries_2d;
    filter_entries entries_3d;
    std::array<erased_kernel, key_count> kernels;  ///< in signature key order

    const filter_entries& entries(int dimension) const noexcept {
        return dimension == 2 ? entries_2d : entries_3d;
    }
};

/// The binding's kernel for the key <Image, Out>.
template <class Image, class Out>
kernel_fn<Image, Out> kernel_of(const filter_binding& binding) noexcept {
    return reinterpret_cast<kernel_fn<Image, Out>>(binding.kernels[key_index<Image, Out>()]);
}

/// One level's build: its bindings by filter-list row, and its copies of the
/// shared helpers that the tests and the benchmark call directly.
struct level_table {
    const char* name;  ///< "baseline", "v3", "v4"
    std::array<const filter_binding*, filter_count> bindings;  ///< by filter-list row
    int64_t (*lowest_occupied)(const int64_t* counts, Py_ssize_t n_bins) noexcept;
    int64_t (*highest_occupied)(const int64_t* counts, Py_ssize_t n_bins) noexcept;
    int64_t (*bin_sum)(const int64_t* counts, Py_ssize_t n_bins) noexcept;
};

namespace level_baseline { extern const level_table table; }
#if defined(VANTREL_X86_64_LEVELS)
namespace level_v3 { extern const level_table table; }
namespace level_v4 { extern const level_table table; }
#endif

/// The levels this build holds, lowest first.
#if defined(VANTREL_X86_64_LEVELS)
inline constexpr std::array<const level_table*, 3> built_levels{&level_baseline::table, &level_v3::table,
                                                               &level_v4::table};
#else
inline constexpr std::array<const level_table*, 1> built_levels{&level_baseline::table};
#endif

/// What CPUID and XGETBV report, as far as the levels need it.
struct processor_report {
    uint32_t leaf_1_ecx;
    uint32_t leaf_7_ebx;           ///< sub-leaf 0
    uint32_t extended_leaf_1_ecx;  ///< leaf 0x80000001
    uint64_t saved_state;          ///< XCR0: the registers the operating system saves
};

/// This processor's report.
processor_report read_processor() noexcept;

/// How many of the built levels, from the lowest, a processor with this
/// report runs: at least the baseline.
size_t runnable_level_count(const processor_report& report) noexcept;

/// Whether this processor and its operating system run the level's code.
bool level_runs_here(const level_table& level) noexcept;

/// The highest built level that runs here.
const level_table& highest_runnable_level() noexcept;

}  // namespace vantrel::basicrank
