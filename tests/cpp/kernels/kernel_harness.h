// Calls kernels the way the engine does, on histograms built by the tests,
// and compares stored values bit for bit; runs tables of such cases.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine_interface.h"
#include "frame/kernel_conventions.h"
#include "frame/kernel_levels.h"

namespace vantrel::basicrank::testing {

// The tests are compiled as baseline-level code: the kernels and helpers they
// name are the baseline's; other levels are reached through their tables.
using namespace ::vantrel::basicrank::VANTREL_KERNEL_LEVEL;

/// The levels this processor runs, lowest first; asked once.
inline const std::vector<const level_table*>& runnable_levels() {
    static const std::vector<const level_table*> levels = [] {
        std::vector<const level_table*> runnable;
        for (const level_table* level : built_levels)
            if (level_runs_here(*level)) runnable.push_back(level);
        return runnable;
    }();
    return levels;
}

/// The kernel of `Filter` for key <Image, Out> in every runnable level, found
/// through the filter-list row whose baseline binding holds the kernel that
/// this test instantiates.
template <class Filter, class Image, class Out>
std::vector<std::pair<const level_table*, kernel_fn<Image, Out>>> kernels_of_every_level() {
    constexpr kernel_fn<Image, Out> baseline_kernel = &kernel_variant<Filter, Image, Out>;
    const level_table& baseline = *built_levels[0];
    for (size_t row = 0; row < filter_count; ++row) {
        const filter_binding* binding = baseline.bindings[row];
        if (kernel_of<Image, Out>(*binding) != baseline_kernel) continue;
        std::vector<std::pair<const level_table*, kernel_fn<Image, Out>>> kernels;
        for (const level_table* level : runnable_levels())
            kernels.emplace_back(level, kernel_of<Image, Out>(*level->bindings[row]));
        return kernels;
    }
    ADD_FAILURE() << "the kernel has no row in the filter list";
    return {{&baseline, baseline_kernel}};
}

inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();

/// The 8 signature keys, in their fixed order.
using all_keys = ::testing::Types<signature_key<uint8_t, uint8_t>, signature_key<uint8_t, uint16_t>,
                                  signature_key<uint8_t, float32_t>, signature_key<uint8_t, float64_t>,
                                  signature_key<uint16_t, uint8_t>, signature_key<uint16_t, uint16_t>,
                                  signature_key<uint16_t, float32_t>, signature_key<uint16_t, float64_t>>;

/// The 4 out element types.
using all_outs = ::testing::Types<uint8_t, uint16_t, float32_t, float64_t>;

/// One value per out element type.
struct stored_values {
    uint8_t u8;
    uint16_t u16;
    float32_t f32;
    float64_t f64;
};

template <class Out>
Out value_for(const stored_values& values) {
    if constexpr (std::is_same_v<Out, uint8_t>) return values.u8;
    else if constexpr (std::is_same_v<Out, uint16_t>) return values.u16;
    else if constexpr (std::is_same_v<Out, float32_t>) return values.f32;
    else return values.f64;
}

/// The same integer in every out type.
constexpr stored_values all_of(int value) {
    return {static_cast<uint8_t>(value), static_cast<uint16_t>(value), static_cast<float32_t>(value),
            static_cast<float64_t>(value)};
}

/// What an output pixel holds before the kernel runs; a row expecting it
/// expects the kernel to store nothing.
inline constexpr stored_values kept = all_of(123);

/// Equal bits: tells -0.0 from +0.0, and a NaN matches a NaN of the same bits.
template <class T>
::testing::AssertionResult same_bits(T expected, T actual) {
    if (std::memcmp(&expected, &actual, sizeof(T)) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << +expected << ", got " << +actual;
}

/// A histogram whose listed bins hold the listed counts and every other bin
/// 0. It holds the bins below n_bins and the listed ones, and at least one.
/// calloc leaves zero pages unmapped until read, so large ones cost little.
class histogram_buffer {
public:
    using occupied_bins = std::vector<std::pair<Py_ssize_t, int64_t>>;

    histogram_buffer(Py_ssize_t n_bins, const occupied_bins& occupied)
        : counts_(static_cast<int64_t*>(std::calloc(size_for(n_bins, occupied), sizeof(int64_t)))) {
        if (!counts_) throw std::bad_alloc();
        for (const auto& [bin, count] : occupied) counts_.get()[bin] = count;
    }

    array_view view() const {
        array_view histogram{};
        histogram.data = reinterpret_cast<char*>(counts_.get());
        return histogram;
    }

    const int64_t* counts() const { return counts_.get(); }

private:
    static size_t size_for(Py_ssize_t n_bins, const occupied_bins& occupied) {
        Py_ssize_t size = std::max<Py_ssize_t>(n_bins, 1);
        for (const auto& entry : occupied) size = std::max(size, entry.first + 1);
        return static_cast<size_t>(size);
    }

    struct free_counts {
        void operator()(int64_t* counts) const { std::free(counts); }
    };
    std::unique_ptr<int64_t[], free_counts> counts_;
};

/// Runs `Filter`'s kernel for key <Image, Out> through a `kernel_fn` pointer,
/// as the engine does, on an output pixel of 3 values that all hold `kept`,
/// once per runnable level: every level must store the same bits. The
/// arguments that these kernels do not read carry values that would show if
/// one did; so does the bin offset unless the test gives one. Checks that the
/// 2nd and 3rd values stay; returns the 1st.
template <class Filter, class Image, class Out>
Out run_kernel(const array_view& histogram, double population, Py_ssize_t n_bins, Image centre,
               std::optional<Py_ssize_t> bin_offset = std::nullopt) {
    const Out before = value_for<Out>(kept);
    Out first_result = before;
    bool first = true;
    for (const auto& [level, kernel] : kernels_of_every_level<Filter, Image, Out>()) {
        Out pixel[3] = {before, before, before};
        kernel(pixel, 3, histogram, population, centre, n_bins, bin_offset.value_or(n_bins / 2 + 17),
               nan, nan, -9, -9);
        EXPECT_TRUE(same_bits(before, pixel[1])) << "level " << level->name;
        EXPECT_TRUE(same_bits(before, pixel[2])) << "level " << level->name;
        if (first) first_result = pixel[0];
        else EXPECT_TRUE(same_bits(first_result, pixel[0])) << "level " << level->name << " differs from "
                                                           << built_levels[0]->name;
        first = false;
    }
    return first_result;
}

/// A float64 result as stored: truncated toward zero in integer outs (given,
/// since it may wrap), nearest float32, itself.
constexpr stored_values real(double x, uint8_t u8, uint16_t u16) {
    return {u8, u16, static_cast<float32_t>(x), x};
}

/// One crafted histogram and what a kernel stores for it. Tables list the
/// fields in this order: what, population, n_bins, occupied bins, expected,
/// then the centre and the bin offset where the kernel reads them.
struct kernel_row {
    const char* what;
    double population;
    Py_ssize_t n_bins;
    histogram_buffer::occupied_bins occupied;
    stored_values expected;
    /// None for a kernel that must not read the centre: the row then runs at
    /// both ends of the image range.
    std::optional<unsigned> centre = std::nullopt;
    /// None: a value that would show if the kernel read it.
    std::optional<Py_ssize_t> bin_offset = std::nullopt;
};

/// Runs `Filter`'s kernel for signature key `Key` on every row and compares
/// the stored bits with the row's expected value. Rows whose centre the image
/// type cannot hold are skipped for that key.
template <class Filter, class Key>
void expect_rows(std::span<const kernel_row> rows) {
    using Image = typename Key::image;
    using Out = typename Key::out;
    constexpr Image image_max = std::numeric_limits<Image>::max();
    for (const kernel_row& row : rows) {
        if (row.centre && *row.centre > image_max) continue;
        SCOPED_TRACE(row.what);
        const histogram_buffer histogram(row.n_bins, row.occupied);
        const std::vector<Image> centres =
            row.centre ? std::vector<Image>{static_cast<Image>(*row.centre)}
                       : std::vector<Image>{Image{0}, image_max};
        for (Image centre : centres) {
            const Out stored = run_kernel<Filter, Image, Out>(histogram.view(), row.population,
                                                              row.n_bins, centre, row.bin_offset);
            EXPECT_TRUE(same_bits(value_for<Out>(row.expected), stored)) << "centre " << +centre;
        }
    }
}

/// A pixel that counts nothing gets 0 (+0.0) from a guarded kernel, which
/// then reads no count: the histogram here has no data at all.
template <class Filter, class Image, class Out>
void expect_guarded() {
    const array_view no_counts{};
    for (double population : {0.0, -0.0}) {
        for (Py_ssize_t n_bins : {Py_ssize_t{256}, Py_ssize_t{0}, Py_ssize_t{-5}}) {
            EXPECT_TRUE(same_bits(Out{0}, run_kernel<Filter, Image, Out>(
                                              no_counts, population, n_bins,
                                              std::numeric_limits<Image>::max())))
                << "population " << population << ", n_bins " << n_bins;
        }
    }
}

}  // namespace vantrel::basicrank::testing
