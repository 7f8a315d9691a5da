// `out` sharing memory with an input: the engine must read the inputs as
// they were before it wrote anything.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine_call.h"
#include "python_error.h"
#include "test_array.h"

namespace vantrel::engine_tests {
namespace {

/// Stores the highest occupied bin: depends on every counted value.
void highest_bin_kernel(uint8_t* out_values, Py_ssize_t, array_view histogram, double,
                        uint8_t, Py_ssize_t n_bins, Py_ssize_t, double, double, Py_ssize_t,
                        Py_ssize_t) noexcept {
    // The histogram arrives as 64-bit counts, and only bins 0 to n_bins - 1 are scanned, so counts
    // past n_bins never change the result.
    const auto* counts = reinterpret_cast<const int64_t*>(histogram.data);
    Py_ssize_t highest = 0;
    for (Py_ssize_t bin = 0; bin < n_bins; ++bin)
        if (counts[bin] != 0) highest = bin;
    // With image values below 200, highest is at most 199 and the stored value at most 200, so the
    // uint8_t never wraps; counts only in bins 3 and 150 give 151, and an empty histogram gives 1,
    // as one with only bin 0 does.
    out_values[0] = static_cast<uint8_t>(highest + 1);
}

// Picks which input the second run points at out's buffer.
enum class shared_input { image, footprint, mask };

struct overlap_case {
    const char* name;
    shared_input shared;
};

// Lets gtest print the case name instead of the struct's raw bytes.
void PrintTo(const overlap_case& c, std::ostream* os) { *os << c.name; }

const overlap_case overlap_cases[] = {
    {"out_is_image", shared_input::image},
    {"out_is_footprint", shared_input::footprint},
    {"out_is_mask", shared_input::mask},
};

class engine_overlap : public testing::TestWithParam<overlap_case> {};

/// The footprint has the image's extents, so any input can share out's
/// buffer (uint8_t, one value per pixel).
TEST_P(engine_overlap, result_is_as_without_overlap) {
    // One thread and three threads, so a thread that writes its rows early must still not change
    // what another thread reads.
    for (const int dim : {2, 3}) {
        for (const int threads : {1, 3}) {
            SCOPED_TRACE(testing::Message() << dim << "-D, threads " << threads);
            const std::vector<Py_ssize_t> extents =
                dim == 2 ? std::vector<Py_ssize_t>{9, 11} : std::vector<Py_ssize_t>{4, 5, 6};
            // Same seed each pass, so every combination gets reproducible inputs.
            std::mt19937 random(17);
            test_array<uint8_t> image(extents);
            fill_with(image, [&] { return random() % 200; });
            test_array<char> footprint(extents);
            fill_with(footprint, [&] { return random() % 3 != 0; });
            test_array<char> mask(extents);
            fill_with(mask, [&] { return random() % 4 != 0; });
            // A trailing axis of depth 1 gives out one uint8_t per pixel, the same byte layout as
            // each one-byte input.
            std::vector<Py_ssize_t> out_extents = extents;
            out_extents.push_back(1);

            // The reference run: out has its own buffer, so nothing it writes can reach an input.
            test_array<uint8_t> separate(out_extents);
            engine_arguments arguments{image.view(), footprint.view(), mask.view(),
                                       separate.view()};
            // Off-centre shifts make each pixel's neighbourhood reach pixels before and after it
            // in C order.
            arguments.shifts = {1, -2, 1};
            arguments.n_bins = 256;
            histbase::set_thread_limit(threads);
            call_engine<uint8_t, uint8_t>(dim, &highest_bin_kernel, arguments);

            test_array<uint8_t> shared(out_extents);
            // Copies the input's bytes into shared, then points both out and that input's view at
            // it, so the engine starts from the same input values but writes over them; the input
            // view keeps its own strides, which match out's.
            const auto share = [&](const auto& input, array_view& input_view) {
                shared.values().assign(input.values().begin(), input.values().end());
                arguments.out = shared.view();
                input_view.data = arguments.out.data;
            };
            switch (GetParam().shared) {
                case shared_input::image: share(image, arguments.image); break;
                case shared_input::footprint: share(footprint, arguments.footprint); break;
                case shared_input::mask: share(mask, arguments.mask); break;
            }
            // If the engine read an input after writing some of out, later pixels would count
            // kernel results and differ from the reference.
            call_engine<uint8_t, uint8_t>(dim, &highest_bin_kernel, arguments);
            histbase::set_thread_limit(0);

            // The limit is reset before the assertion, so a failing pass cannot leave it set for
            // later tests.
            const python_error error = take_error();
            ASSERT_EQ(error.type, nullptr) << error.message;
            EXPECT_EQ(shared.values(), separate.values());
        }
    }
}

// Names each instance after its case instead of a number.
INSTANTIATE_TEST_SUITE_P(inputs, engine_overlap, testing::ValuesIn(overlap_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::engine_tests
