// Calls the engine refuses: the error type and text, and nothing written to
// out, no kernel called.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "engine_call.h"
#include "python_error.h"
#include "test_array.h"

namespace vantrel::engine_tests {
namespace {

// out and narrower_out start filled with this; any other value after a refused call means the
// engine wrote before refusing.
constexpr double sentinel = 7.0;

// Atomic because the engine can call the kernel from several threads at once.
std::atomic<int> kernel_calls{0};

// Writes 1.0, never the sentinel, so any call that got through shows in out as well as in the
// count.
void counting_kernel(double* out_values, Py_ssize_t, array_view, double, uint8_t, Py_ssize_t,
                     Py_ssize_t, double, double, Py_ssize_t, Py_ssize_t) noexcept {
    ++kernel_calls;
    out_values[0] = 1.0;
}

/// A valid call (uint8_t image, float64_t out) that a row then spoils.
struct call_setup {
    // Every image value is 1, the 3-wide footprint is all ones and the mask admits every pixel, so
    // with n_bins 8 the unspoilt call is valid; for 2-D the image is (4, 5), out (4, 5, 2),
    // narrower_out (4, 4, 2), wider (4, 6) and taller (5, 5).
    explicit call_setup(int dim)
        : dim(dim),
          image(dim == 2 ? std::vector<Py_ssize_t>{4, 5} : std::vector<Py_ssize_t>{3, 4, 5}, 1),
          footprint(std::vector<Py_ssize_t>(static_cast<size_t>(dim), 3), 1),
          mask(image.extents(), 1),
          out(with_depth(image.extents(), 2), sentinel),
          narrower_out(with_depth(with_column(image.extents(), -1), 2), sentinel),
          wider(with_column(image.extents(), +1), 1),
          taller(with_first(image.extents(), +1), 1),
          arguments{image.view(), footprint.view(), mask.view(), out.view()} {
        // Eight bins hold the value 1, and a value of 8 is the first one out of range.
        arguments.n_bins = 8;
    }

    static std::vector<Py_ssize_t> with_depth(std::vector<Py_ssize_t> extents, Py_ssize_t depth) {
        extents.push_back(depth);
        return extents;
    }
    // Changes the first axis: rows for a 2-D array, planes for a 3-D one.
    static std::vector<Py_ssize_t> with_first(std::vector<Py_ssize_t> extents, int change) {
        extents.front() += change;
        return extents;
    }
    static std::vector<Py_ssize_t> with_column(std::vector<Py_ssize_t> extents, int change) {
        extents.back() += change;
        return extents;
    }

    int dim;
    test_array<uint8_t> image;
    test_array<char> footprint;
    test_array<char> mask;
    test_array<double> out;
    test_array<double> narrower_out;  ///< one column less than the image
    test_array<char> wider;           ///< one column more than the image
    test_array<char> taller;          ///< one more on the first axis than the image
    // Declared after every array it views, so members initialise in that order and the views point
    // at arrays that already exist.
    engine_arguments arguments;
    // A member, so a row can replace it, as null_kernel does.
    kernel_fn<uint8_t, double> kernel = &counting_kernel;
};

struct refusal {
    const char* name;
    std::function<void(call_setup&)> spoil;
    // Reached through a pointer and read only when the test compares it.
    PyObject** expected_type;
    // Each must appear somewhere in the message; their order is not checked.
    std::vector<std::string> fragments;  ///< parts of the message
};

void PrintTo(const refusal& row, std::ostream* os) { *os << row.name; }

// 2^30, so gigabins * gigabins is 2^60 and fits in Py_ssize_t; divided by 8 it gives 2^57 =
// 144115188075855872, the value the expected text names.
constexpr Py_ssize_t gigabins = Py_ssize_t{1} << 30;

// Each row spoils one part of a valid call; n_bins 0 is reported through the first image value, 1,
// that reaches it.
const refusal refusals[] = {
    {"image_none", [](call_setup& s) { s.arguments.image = none_view(); },
     &PyExc_ValueError, {"image is None"}},
    {"footprint_none", [](call_setup& s) { s.arguments.footprint = none_view(); },
     &PyExc_ValueError, {"footprint is None"}},
    {"out_none", [](call_setup& s) { s.arguments.out = none_view(); },
     &PyExc_ValueError, {"out is None"}},
    {"mask_extents", [](call_setup& s) { s.arguments.mask = s.wider.view(); },
     &PyExc_ValueError, {"mask extents", "6)", "image extents", "5)"}},
    {"mask_extents_first_axis", [](call_setup& s) { s.arguments.mask = s.taller.view(); },
     &PyExc_ValueError, {"mask extents", "image extents"}},
    {"out_extents",
     [](call_setup& s) { s.arguments.out = s.narrower_out.view(); },
     &PyExc_ValueError, {"out extents", "4, 2)", "5)"}},
    {"out_depth_zero",
     [](call_setup& s) { s.arguments.out.extents[s.dim] = 0; },
     &PyExc_ValueError, {"out has 0 values per pixel"}},
    {"image_value_reaches_n_bins", [](call_setup& s) { s.image.values().back() = 8; },
     &PyExc_ValueError, {"image value 8", "n_bins is 8"}},
    {"masked_out_value_reaches_n_bins",
     [](call_setup& s) {
         // The same value at a pixel the mask leaves out must still be refused, so the range check
         // covers every image value, admitted or not.
         s.image.values().back() = 8;
         s.mask.values().back() = 0;
     },
     &PyExc_ValueError, {"image value 8", "n_bins is 8"}},
    {"n_bins_zero", [](call_setup& s) { s.arguments.n_bins = 0; },
     &PyExc_ValueError, {"image value 1", "n_bins is 0"}},
    {"n_bins_negative", [](call_setup& s) { s.arguments.n_bins = -3; },
     &PyExc_ValueError, {"n_bins is -3"}},
    {"image_strided", [](call_setup& s) { s.arguments.image.strides[s.dim - 1] = 2; },
     &PyExc_ValueError, {"image is not C-contiguous", "strides"}},
    {"out_strided", [](call_setup& s) { s.arguments.out.strides[0] += 8; },
     &PyExc_ValueError, {"out is not C-contiguous"}},
    {"out_misaligned", [](call_setup& s) { s.arguments.out.data += 1; },
     &PyExc_ValueError, {"out data is not aligned"}},
    {"mask_negative_extent", [](call_setup& s) { s.arguments.mask.extents[0] = -1; },
     &PyExc_ValueError, {"mask has a negative extent", "(-1,"}},
    {"footprint_negative_extent", [](call_setup& s) { s.arguments.footprint.extents[1] = -2; },
     &PyExc_ValueError, {"footprint has a negative extent", "-2"}},
    {"footprint_without_data", [](call_setup& s) { s.arguments.footprint.data = nullptr; },
     &PyExc_ValueError, {"footprint has extents", "no data"}},
    {"null_kernel", [](call_setup& s) { s.kernel = nullptr; },
     &PyExc_ValueError, {"kernel"}},
    {"n_bins_above_limit", [](call_setup& s) { s.arguments.n_bins = 65537; },
     &PyExc_ValueError, {"n_bins is 65537", "at most 65536"}},
    {"n_bins_would_overflow_histogram_size",
     [](call_setup& s) { s.arguments.n_bins = Py_ssize_t{1} << 61; },
     &PyExc_ValueError, {"n_bins is 2305843009213693952", "at most 65536"}},
    {"n_bins_beyond_address_space",
     [](call_setup& s) { s.arguments.n_bins = gigabins * gigabins / 8; },
     &PyExc_ValueError, {"n_bins is 144115188075855872", "at most 65536"}},
    {"n_bins_largest", [](call_setup& s) { s.arguments.n_bins = PY_SSIZE_T_MAX; },
     &PyExc_ValueError, {"n_bins is 9223372036854775807"}},
};

class engine_refusals : public testing::TestWithParam<refusal> {};

// Each row runs in both 2-D and 3-D, on a fresh setup each time.
TEST_P(engine_refusals, raise_before_writing_anything) {
    const refusal& row = GetParam();
    for (const int dim : {2, 3}) {
        SCOPED_TRACE(testing::Message() << dim << "-D");
        call_setup setup(dim);
        // The row spoils the setup only after construction, so it can change array values, views
        // or the kernel.
        row.spoil(setup);
        // The counter is global and shared by every row, so it is reset before each call.
        kernel_calls = 0;
        // Three threads, so the refusal must come before any thread starts calling the kernel.
        histbase::set_thread_limit(3);
        call_engine<uint8_t, double>(dim, setup.kernel, setup.arguments);
        histbase::set_thread_limit(0);
        const python_error error = take_error();
        // Exception types are compared by identity, not by name.
        EXPECT_EQ(error.type, *row.expected_type) << error.message;
        for (const std::string& fragment : row.fragments)
            EXPECT_NE(error.message.find(fragment), std::string::npos)
                << "'" << fragment << "' missing from: " << error.message;
        EXPECT_EQ(kernel_calls, 0);
        // narrower_out is checked too, because the out_extents row sends output there; ASSERT
        // stops at the first changed value instead of reporting every element.
        for (const double value : setup.out.values()) ASSERT_EQ(value, sentinel);
        for (const double value : setup.narrower_out.values()) ASSERT_EQ(value, sentinel);
    }
}

INSTANTIATE_TEST_SUITE_P(calls, engine_refusals, testing::ValuesIn(refusals),
                         [](const auto& info) { return std::string(info.param.name); });

// A separate counter for the byte kernel of the deep-out test.
std::atomic<int> deep_kernel_calls{0};

void counting_byte_kernel(uint8_t* out_values, Py_ssize_t, array_view, double, uint8_t,
                          Py_ssize_t, Py_ssize_t, double, double, Py_ssize_t, Py_ssize_t) noexcept {
    ++deep_kernel_calls;
    out_values[0] = 1;
}

/// With n_bins bounded, only a deep `out` asks for a huge histogram: one
/// count per value of a pixel. A byte `out` of one pixel can ask for the
/// largest signed size, whose count of slots (one more) would wrap.
TEST(engine_refusals_edge, histogram_as_deep_as_out_allows) {
    // PY_SSIZE_T_MAX makes the slot count wrap, MAX - 1 fits as a count but not as a size in
    // 8-byte counts, and MAX / 8 is far past any allocation; each must end in MemoryError.
    for (const Py_ssize_t depth : {PY_SSIZE_T_MAX, PY_SSIZE_T_MAX - 1, PY_SSIZE_T_MAX / 8}) {
        SCOPED_TRACE(testing::Message() << "depth " << depth);
        test_array<uint8_t> image({1, 1});
        test_array<char> footprint({1, 1}, 1);
        // Only 64 bytes exist behind an out that claims depth bytes per pixel; each must keep its
        // 9 after the call.
        std::vector<uint8_t> storage(64, 9);
        // Strides of depth bytes on the two extent-1 axes keep the record C-contiguous; Ellipsis
        // stands as any owner but None.
        array_view out{Py_Ellipsis, reinterpret_cast<char*>(storage.data()), {1, 1, depth},
                       {depth, depth, 1}, {-1, -1, -1}};
        engine_arguments arguments{image.view(), footprint.view(), none_view(), out};
        // The image holds only zeros, inside two bins, so only the depth of out can make the call
        // fail.
        arguments.n_bins = 2;
        deep_kernel_calls = 0;
        call_engine<uint8_t, uint8_t>(2, &counting_byte_kernel, arguments);
        const python_error error = take_error();
        EXPECT_EQ(error.type, PyExc_MemoryError) << error.message;
        EXPECT_NE(error.message.find("cannot allocate a histogram"), std::string::npos)
            << error.message;
        EXPECT_EQ(deep_kernel_calls, 0);
        for (const uint8_t value : storage) ASSERT_EQ(value, 9);
    }
}

/// An empty image needs no histogram, so no n_bins is too small for it.
TEST(engine_refusals_edge, empty_image_accepts_any_n_bins) {
    // No rows, so no pixel has a histogram to fill.
    test_array<uint8_t> image({0, 5});
    test_array<char> footprint({3, 3}, 1);
    test_array<double> out({0, 5, 1});
    engine_arguments arguments{image.view(), footprint.view(), none_view(), out.view()};
    // A negative n_bins, refused for a non-empty image, must pass here.
    arguments.n_bins = -5;
    call_engine<uint8_t, double>(2, &counting_kernel, arguments);
    const python_error error = take_error();
    EXPECT_EQ(error.type, nullptr) << error.message;
}

}  // namespace
}  // namespace vantrel::engine_tests
