// The minimum, maximum and gradient kernels on crafted histograms, for all
// 8 signature keys.
#include "filters/range/gradient.h"
#include "filters/range/maximum.h"
#include "filters/range/minimum.h"

#include "kernel_harness.h"

namespace vantrel::basicrank::testing {
namespace {

// Checks the minimum, maximum and gradient kernels against one shared table of crafted histograms,
// run once for each signature key. Going by the rows, minimum and maximum store the lowest and
// highest bin below n_bins whose count is nonzero, with negative counts included, and gradient
// stores their difference. When no bin below n_bins is occupied, the two ends leave the output as
// it was and gradient stores 0. rows_for takes one kernel's column out of the table, so every
// kernel runs the same histograms.
constexpr Py_ssize_t two_24 = Py_ssize_t{1} << 24;

/// A crafted histogram and what each of the three kernels stores for it.
struct range_row {
    const char* what;
    double population;
    Py_ssize_t n_bins;
    histogram_buffer::occupied_bins occupied;
    stored_values minimum;
    stored_values maximum;
    stored_values gradient;
};

// The four stored values read as uint8, uint16, float32 and float64 outputs. For example, bin
// 70000 stores 70000 mod 256 = 112 and 70000 mod 65536 = 4464. From two_24 up, float32 can no
// longer hold every integer, so bin 2^24 + 3 stores 16777220.0f, and a gradient of 2^24 + 1
// measured from bin 0 rounds to 2^24.
const range_row range_rows[] = {
    {"NaN population is not guarded", nan, 8, {{5, 1}, {7, 3}}, all_of(5), all_of(7), all_of(2)},
    {"low bins", 1, 4, {{2, 3}, {3, 1}}, all_of(2), all_of(3), all_of(1)},
    {"bin 0 and the top bin", 9, 4, {{0, 7}, {3, 2}}, all_of(0), all_of(3), all_of(3)},
    {"gap in between", 8, 4, {{0, 3}, {2, 5}}, all_of(0), all_of(2), all_of(2)},
    {"wider gap", 2, 16, {{3, 1}, {10, 1}}, all_of(3), all_of(10), all_of(7)},
    {"single bin, n_bins 1", 7, 1, {{0, 7}}, all_of(0), all_of(0), all_of(0)},
    {"only bin 0", 1, 4, {{0, 1}}, all_of(0), all_of(0), all_of(0)},
    {"negative count occupies", 3, 3, {{1, -1}, {2, 4}}, all_of(1), all_of(2), all_of(1)},
    {"negative count among zeros", 2, 7, {{2, -1}, {5, 3}}, all_of(2), all_of(5), all_of(3)},
    {"negative count in the top bin", 1, 4, {{1, 2}, {3, -3}}, all_of(1), all_of(3), all_of(2)},
    {"counts past n_bins only", 6, 3, {{3, 6}}, kept, kept, all_of(0)},
    {"counts past n_bins ignored", 6, 3, {{1, 1}, {3, 5}}, all_of(1), all_of(1), all_of(0)},
    {"three past n_bins", 3, 3, {{1, 1}, {3, 1}, {4, 1}}, all_of(1), all_of(1), all_of(0)},
    {"no occupied bin", 5, 4, {}, kept, kept, all_of(0)},
    {"n_bins 0", 4, 0, {{0, 4}}, kept, kept, all_of(0)},
    {"n_bins negative", 4, -5, {{0, 4}}, kept, kept, all_of(0)},
    {"255", 1, 256, {{255, 1}}, all_of(255), all_of(255), all_of(0)},
    {"256 wraps in uint8", 2, 257, {{0, 1}, {256, 1}}, all_of(0), {0, 256, 256.0f, 256.0},
     {0, 256, 256.0f, 256.0}},
    {"300 wraps in uint8", 2, 301, {{0, 1}, {300, 1}}, all_of(0), {44, 300, 300.0f, 300.0},
     {44, 300, 300.0f, 300.0}},
    {"300 as the lowest bin", 1, 400, {{300, 1}}, {44, 300, 300.0f, 300.0},
     {44, 300, 300.0f, 300.0}, all_of(0)},
    {"65535", 1, 65536, {{65535, 1}}, {255, 65535, 65535.0f, 65535.0},
     {255, 65535, 65535.0f, 65535.0}, all_of(0)},
    {"65536 wraps in uint16", 1, 65537, {{65536, 1}}, {0, 0, 65536.0f, 65536.0},
     {0, 0, 65536.0f, 65536.0}, all_of(0)},
    {"70000 wraps in both", 2, 70001, {{0, 1}, {70000, 1}}, all_of(0),
     {112, 4464, 70000.0f, 70000.0}, {112, 4464, 70000.0f, 70000.0}},
    {"float32 rounds to nearest", 2, two_24 + 4, {{two_24 + 1, 1}, {two_24 + 3, 1}},
     {1, 1, 0x1p24f, 16777217.0}, {3, 3, 16777220.0f, 16777219.0}, all_of(2)},
    {"float32 gradient rounds", 2, two_24 + 2, {{0, 1}, {two_24 + 1, 1}}, all_of(0),
     {1, 1, 0x1p24f, 16777217.0}, {1, 1, 0x1p24f, 16777217.0}},
};

template <class Key>
class range_kernels : public ::testing::Test {};
TYPED_TEST_SUITE(range_kernels, all_keys);

/// The table's rows for one of the three kernels, `expected` naming its
/// column.
std::vector<kernel_row> rows_for(stored_values range_row::*expected) {
    // Each row is copied with only the chosen column, so the three kernels see identical
    // histograms and differ only in the value they are checked against.
    std::vector<kernel_row> rows;
    for (const range_row& row : range_rows)
        rows.push_back({row.what, row.population, row.n_bins, row.occupied, row.*expected});
    return rows;
}

// Each kernel runs under its own SCOPED_TRACE, so a failing row is reported with the kernel's name
// as well as the row's text.
TYPED_TEST(range_kernels, StoreTheEndsAndTheWidthOfTheOccupiedRange) {
    {
        SCOPED_TRACE("minimum");
        expect_rows<minimum_filter, TypeParam>(rows_for(&range_row::minimum));
    }
    {
        SCOPED_TRACE("maximum");
        expect_rows<maximum_filter, TypeParam>(rows_for(&range_row::maximum));
    }
    {
        SCOPED_TRACE("gradient");
        expect_rows<gradient_filter, TypeParam>(rows_for(&range_row::gradient));
    }
}

// Covers the zero-population path, which no table row takes: their populations are all nonzero or
// NaN.
TYPED_TEST(range_kernels, StoreZeroWithoutReadingWhenPopulationIsZero) {
    using Image = typename TypeParam::image;
    using Out = typename TypeParam::out;
    expect_guarded<minimum_filter, Image, Out>();
    expect_guarded<maximum_filter, Image, Out>();
    expect_guarded<gradient_filter, Image, Out>();
}

}  // namespace
}  // namespace vantrel::basicrank::testing
