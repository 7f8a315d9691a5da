// Every pixel's kernel call against the directly counted histogram, on random
// images, footprints, masks and shifts, for every key, on 1 and several
// threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine_call.h"
#include "python_error.h"
#include "recording_kernel.h"
#include "reference_histogram.h"
#include "test_array.h"

namespace vantrel::engine_tests {
namespace {

// One random scenario. Image and footprint extents list the planes only when dim is 3, and out
// adds `depth` values per pixel after them.
struct geometry_case {
    const char* name;
    int dim;
    std::vector<Py_ssize_t> image;
    std::vector<Py_ssize_t> footprint;
    int shift_low;  ///< every shift is drawn from [shift_low, shift_high]
    int shift_high;
    double footprint_density;
    bool masked;
    Py_ssize_t depth;
    Py_ssize_t value_limit;  ///< image values are drawn below this (and below the type's limit)
    Py_ssize_t extra_bins;   ///< n_bins = largest image value + 1 + extra_bins
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const geometry_case& c, std::ostream* os) { *os << c.name; }

// Every shift range lies within -128..127, because call_engine narrows each shift to int8_t. Cases
// such as centre_outside_footprint and the extreme shifts push the centre far off the footprint.
// The zero extents give footprints with no positions at all.
const geometry_case geometry_cases[] = {
    {"square_footprint", 2, {7, 9}, {3, 3}, -1, 1, 0.8, true, 1, 20, 0},
    {"even_extents", 2, {8, 6}, {4, 2}, -3, 3, 0.7, true, 2, 300, 5},
    {"footprint_larger_than_image", 2, {3, 4}, {9, 11}, -6, 6, 0.6, true, 1, 50, 0},
    {"centre_outside_footprint", 2, {5, 6}, {3, 3}, -9, 9, 1.0, true, 1, 9, 0},
    {"largest_shifts", 2, {4, 5}, {5, 5}, 120, 127, 1.0, false, 1, 9, 0},
    {"smallest_shifts", 2, {4, 5}, {5, 5}, -128, -120, 1.0, true, 1, 9, 0},
    {"empty_footprint", 2, {4, 5}, {0, 3}, -1, 1, 1.0, true, 1, 9, 0},
    {"all_zero_footprint", 2, {4, 5}, {3, 3}, -1, 1, 0.0, true, 2, 9, 0},
    {"single_row", 2, {1, 17}, {3, 5}, -2, 2, 0.8, true, 1, 9, 0},
    {"single_column", 2, {13, 1}, {5, 3}, -2, 2, 0.8, true, 1, 9, 0},
    {"depth_beyond_n_bins", 2, {5, 7}, {3, 3}, -1, 1, 0.9, true, 6, 3, 0},
    {"many_lines_no_mask", 2, {40, 33}, {5, 7}, -2, 2, 0.9, false, 1, 1000, 0},
    {"cube_footprint", 3, {5, 6, 7}, {3, 3, 3}, -1, 1, 0.8, true, 1, 20, 0},
    {"even_extents_3d", 3, {4, 5, 6}, {2, 4, 3}, -2, 2, 0.7, true, 2, 300, 3},
    {"footprint_larger_than_image_3d", 3, {2, 3, 4}, {6, 5, 7}, -4, 4, 0.6, true, 1, 50, 0},
    {"single_plane_3d", 3, {1, 8, 9}, {3, 3, 3}, -1, 1, 0.8, true, 1, 20, 0},
    {"empty_footprint_3d", 3, {3, 4, 5}, {2, 0, 3}, -1, 1, 1.0, true, 1, 9, 0},
    {"many_planes_full_range", 3, {12, 3, 4}, {3, 3, 3}, -1, 1, 0.9, false, 1, 65536, 0},
};

// Out is filled with 7 before each run. An admitted pixel must end with kernel_marker in value 0
// and 7 in every later value, so any write past value 0 shows up.
constexpr int sentinel = 7;

// Appends the depth as a last axis. For example, {7, 9} with depth 2 gives {7, 9, 2}.
std::vector<Py_ssize_t> with_depth(std::vector<Py_ssize_t> extents, Py_ssize_t depth) {
    extents.push_back(depth);
    return extents;
}

/// How one pixel's call and values depart from the reference, or "".
template <class Image, class Out>
std::string pixel_difference(const kernel_call& call,
                             const std::optional<pixel_histogram>& expected, Image centre_value,
                             const Out* values, const engine_arguments& arguments,
                             Py_ssize_t depth) {
    std::ostringstream difference;
    // No reference histogram means the pixel is refused: the kernel must not run, and all `depth`
    // values must be zeroed.
    if (!expected) {
        if (call.calls != 0) difference << "not admitted but called";
        for (Py_ssize_t v = 0; v < depth; ++v)
            if (values[v] != Out{}) difference << "value " << v << " not zeroed";
        return difference.str();
    }
    // Copies the expected occupied bins into the same pair-vector form that the recording kernel
    // stores, so the two compare with one `!=`.
    const std::vector<std::pair<Py_ssize_t, int64_t>> occupied(expected->occupied.begin(),
                                                               expected->occupied.end());
    // The else-if chain reports only the first failing field of the call. For example, n_bins 21
    // must arrive with bin_offset 10, and the histogram view must have stride 8 (one int64_t) and
    // extent max(n_bins, depth, 1).
    if (call.calls != 1) difference << call.calls << " calls";
    else if (call.interpreter_lock_held) difference << "kernel ran with the lock held";
    else if (call.population != expected->population)
        difference << "population " << call.population << " != " << expected->population;
    else if (call.occupied != occupied) difference << "histogram differs";
    else if (call.centre_value != centre_value) difference << "centre value";
    else if (call.n_bins != arguments.n_bins || call.bin_offset != arguments.n_bins / 2)
        difference << "n_bins " << call.n_bins << ", bin_offset " << call.bin_offset;
    else if (call.out_depth != depth) difference << "out_depth " << call.out_depth;
    else if (call.real_param_1 != arguments.real_param_1 ||
             call.real_param_2 != arguments.real_param_2 ||
             call.int_param_1 != arguments.int_param_1 || call.int_param_2 != arguments.int_param_2)
        difference << "pass-through values";
    else if (call.histogram_extent != std::max({arguments.n_bins, depth, Py_ssize_t{1}}) ||
             call.histogram_stride != 8 || !call.histogram_owner_null)
        difference << "histogram record: extent " << call.histogram_extent;
    else if (values[0] != static_cast<Out>(kernel_marker)) difference << "kernel's value lost";
    // Runs even after another difference, since every value after 0 must keep the sentinel
    // whatever the call did.
    for (Py_ssize_t v = 1; v < depth; ++v)
        if (values[v] != static_cast<Out>(sentinel)) difference << "value " << v << " overwritten";
    return difference.str();
}

/// The first way the run departs from the reference, or "".
template <class Image, class Out>
std::string first_difference(const call_log& log,
                             const std::vector<std::optional<pixel_histogram>>& reference,
                             const test_array<Image>& image, const test_array<Out>& out,
                             const engine_arguments& arguments, Py_ssize_t depth) {
    // Calls whose output address maps to no pixel of out are counted apart and fail the run before
    // any pixel is checked.
    if (log.stray_calls != 0)
        return std::to_string(log.stray_calls) + " calls outside out's pixels";
    // Pixel k's values start at k * depth in out, matching the order of the reference list.
    for (size_t pixel = 0; pixel < reference.size(); ++pixel) {
        const std::string difference = pixel_difference(
            log.calls[pixel], reference[pixel], image.values()[pixel],
            out.values().data() + pixel * static_cast<size_t>(depth), arguments, depth);
        if (!difference.empty()) return "pixel " + std::to_string(pixel) + ": " + difference;
    }
    return "";
}

template <class Image, class Out>
void check_against_reference(const geometry_case& c, unsigned seed) {
    std::mt19937 random(seed);
    // Caps draws at the type's range. For an Image whose maximum is 255, the limit 65536 becomes
    // 256, so values fall in 0..255.
    const Py_ssize_t value_limit =
        std::min<Py_ssize_t>(c.value_limit, Py_ssize_t{std::numeric_limits<Image>::max()} + 1);
    test_array<Image> image(c.image);
    std::uniform_int_distribution<Py_ssize_t> image_value(0, value_limit - 1);
    fill_with(image, [&] { return image_value(random); });
    test_array<char> footprint(c.footprint);
    std::bernoulli_distribution in_footprint(c.footprint_density);
    // Admitted footprint positions take either 1 or -7, so the engine must treat any non-zero
    // value, including a negative one, as part of the footprint.
    fill_with(footprint, [&] { return in_footprint(random) ? (random() % 2 ? 1 : -7) : 0; });
    test_array<char> mask(c.image);
    // Mask values from -2 to 2 mix zero with positive and negative non-zero entries.
    fill_with(mask, [&] { return std::uniform_int_distribution<int>(-2, 2)(random); });

    engine_arguments arguments{image.view(), footprint.view(),
                               c.masked ? mask.view() : none_view(), none_view()};
    std::uniform_int_distribution<int> shift(c.shift_low, c.shift_high);
    // A braced list evaluates left to right, so each seed always draws the same shifts. In 2-D no
    // plane shift is drawn.
    arguments.shifts = {c.dim == 3 ? shift(random) : 0, shift(random), shift(random)};
    arguments.real_param_1 = 1.5;
    arguments.real_param_2 = -2.25;
    arguments.int_param_1 = 7;
    arguments.int_param_2 = -9;
    const Image largest = *std::max_element(image.values().begin(), image.values().end());
    // For example, largest value 19 with extra_bins 0 gives n_bins 20, the fewest that hold every
    // value.
    arguments.n_bins = largest + 1 + c.extra_bins;
    // Computed once per seed and reused for every thread count.
    const auto reference =
        reference_histograms(image, footprint, c.masked ? &mask : nullptr, arguments.shifts);

    std::vector<Out> single_thread_result;
    // The one-thread result becomes the baseline that the multi-thread runs must reproduce
    // exactly.
    for (const int threads : {1, 2, 5}) {
        SCOPED_TRACE(testing::Message() << "threads " << threads);
        histbase::set_thread_limit(threads);
        // A fresh out, filled with the sentinel, keeps one run's writes from hiding another's
        // omissions.
        test_array<Out> out(with_depth(c.image, c.depth), static_cast<Out>(sentinel));
        arguments.out = out.view();
        call_log log;
        log.out_base = arguments.out.data;
        // The log maps each call's output address to a pixel index through out_base and this
        // per-pixel byte size.
        log.pixel_bytes = c.depth * static_cast<Py_ssize_t>(sizeof(Out));
        log.calls.resize(reference.size());
        active_log = &log;
        call_engine<Image, Out>(c.dim, &recording_kernel<Image, Out>, arguments);
        // The log pointer and the thread limit are reset before the ASSERT below, which returns
        // early on failure, so neither carries into later tests.
        active_log = nullptr;
        histbase::set_thread_limit(0);
        // The engine reports failure as a pending interpreter error. This takes it, and any error
        // stops this key's run.
        const python_error error = take_error();
        ASSERT_EQ(error.type, nullptr) << error.message;
        EXPECT_EQ(first_difference(log, reference, image, out, arguments, c.depth), "");
        if (threads == 1) single_thread_result = out.values();
        else EXPECT_EQ(out.values(), single_thread_result);
    }
}

class engine_histograms : public testing::TestWithParam<geometry_case> {};

TEST_P(engine_histograms, each_admitted_pixel_gets_its_histogram_once) {
    // for_each_key instantiates the check for each key's Image and Out types, with three seeds per
    // key.
    for_each_key([&]<class Image, class Out>(int key) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(testing::Message() << "key " << key << ", seed " << seed);
            check_against_reference<Image, Out>(GetParam(), seed);
        }
    });
}

// Names each instance after its case, so a failure names the geometry.
INSTANTIATE_TEST_SUITE_P(geometries, engine_histograms, testing::ValuesIn(geometry_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::engine_tests
