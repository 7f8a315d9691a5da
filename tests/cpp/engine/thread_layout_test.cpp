// The histograms that the engine hands its threads start on 4 KiB boundaries
// and share no 4 KiB block, so no cache line either: otherwise one thread's
// counting evicts the lines that another thread is counting or scanning in
// (false sharing), and the prefetcher, which reads ahead of a scan up to the end
// of its 4 KiB block, pulls in lines that another thread writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <set>
#include <vector>

#include "engine_call.h"
#include "python_error.h"
#include "test_array.h"

namespace vantrel::engine_tests {
namespace {

constexpr uintptr_t block = 4096;

/// What the kernel saw of each output pixel's histogram.
struct histogram_seen {
    const char* counts = nullptr;
    Py_ssize_t extent = 0;
};

const char* out_base = nullptr;
std::vector<histogram_seen>* seen_per_pixel = nullptr;

void record_histogram(uint8_t* out_values, Py_ssize_t, array_view histogram, double, uint16_t,
                      Py_ssize_t, Py_ssize_t, double, double, Py_ssize_t, Py_ssize_t) noexcept {
    const auto pixel = static_cast<size_t>(reinterpret_cast<const char*>(out_values) - out_base);
    (*seen_per_pixel)[pixel] = {histogram.data, histogram.extents[0]};
    out_values[0] = 1;
}

struct layout_case {
    const char* name;
    int dim;
    int threads;
    Py_ssize_t n_bins;
    Py_ssize_t depth;  ///< values per output pixel; the histogram holds at least this many counts
};

void PrintTo(const layout_case& c, std::ostream* os) { *os << c.name; }

const layout_case layout_cases[] = {
    {"uint8_range_two_threads", 2, 2, 256, 1},
    {"uint8_range_five_threads", 2, 5, 256, 1},
    {"one_bin", 2, 3, 1, 1},
    {"counts_end_inside_a_line", 2, 4, 13, 1},
    {"counts_end_on_a_block", 2, 3, 511, 1},
    {"twelve_bit", 2, 8, 4096, 1},
    {"depth_beyond_n_bins", 2, 3, 16, 40},
    {"volume", 3, 6, 256, 1},
};

class thread_layout : public testing::TestWithParam<layout_case> {};

TEST_P(thread_layout, histograms_start_on_blocks_and_share_none) {
    const layout_case& c = GetParam();
    const std::vector<Py_ssize_t> extents =
        c.dim == 2 ? std::vector<Py_ssize_t>{48, 20} : std::vector<Py_ssize_t>{12, 6, 10};
    test_array<uint16_t> image(extents);
    uint16_t next = 0;
    fill_with(image, [&] { return next++ % c.n_bins; });
    test_array<char> footprint(std::vector<Py_ssize_t>(static_cast<size_t>(c.dim), 3), 1);
    std::vector<Py_ssize_t> out_extents = extents;
    out_extents.push_back(c.depth);
    test_array<uint8_t> out(out_extents);
    engine_arguments arguments{image.view(), footprint.view(), none_view(), out.view()};
    arguments.n_bins = c.n_bins;

    std::vector<histogram_seen> seen(out.values().size());
    out_base = arguments.out.data;
    seen_per_pixel = &seen;
    histbase::set_thread_limit(c.threads);
    call_engine<uint16_t, uint8_t>(c.dim, &record_histogram, arguments);
    histbase::set_thread_limit(0);
    seen_per_pixel = nullptr;
    const python_error error = take_error();
    ASSERT_EQ(error.type, nullptr) << error.message;

    // Each histogram as the bytes its thread writes: the counts the kernel
    // sees, and before them the slot that counts the positions outside the
    // image and the pixels the mask leaves out.
    std::set<std::pair<uintptr_t, uintptr_t>> written;
    for (size_t pixel = 0; pixel < seen.size(); pixel += static_cast<size_t>(c.depth)) {
        ASSERT_NE(seen[pixel].counts, nullptr) << "pixel " << pixel << " got no kernel call";
        const auto counts = reinterpret_cast<uintptr_t>(seen[pixel].counts);
        written.emplace(counts - sizeof(int64_t),
                        counts + static_cast<uintptr_t>(seen[pixel].extent) * sizeof(int64_t));
    }
    ASSERT_EQ(written.size(), static_cast<size_t>(c.threads));
    uintptr_t previous_end = 0;
    for (const auto& [start, end] : written) {
        EXPECT_EQ(start % block, 0u) << "a histogram starts " << start % block
                                     << " bytes past a 4 KiB boundary";
        EXPECT_GE(start, (previous_end + block - 1) / block * block)
            << "a histogram shares a 4 KiB block with the one before it";
        previous_end = end;
    }
}

INSTANTIATE_TEST_SUITE_P(cases, thread_layout, testing::ValuesIn(layout_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::engine_tests
