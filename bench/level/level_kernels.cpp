/*
 * Builds one kernel level's table of three benchmark scan kernels, each for uint8 and uint16
 * images with uint8 output. The namespace comes from VANTREL_KERNEL_LEVEL, so the file is compiled
 * once per level.
 */
#include "level_kernels.h"

#include "frame/kernel_conventions.h"

// The second macro expands VANTREL_KERNEL_LEVEL before the first stringizes it.
#define VANTREL_STRINGIZE(X) #X
#define VANTREL_LEVEL_NAME(X) VANTREL_STRINGIZE(X)

namespace vantrel::bench::VANTREL_KERNEL_LEVEL {
namespace {

using namespace ::vantrel::basicrank::VANTREL_KERNEL_LEVEL;

struct bin_sum_filter {
    template <class Image, class Out>
    static void store(Out* out_values, const kernel_call<Image>& call) noexcept {
        *out_values = integer_result<Out>(bin_sum(call.counts, call.n_bins));
    }
};

struct lowest_filter {
    template <class Image, class Out>
    static void store(Out* out_values, const kernel_call<Image>& call) noexcept {
        *out_values = integer_result<Out>(lowest_occupied(call.counts, call.n_bins));
    }
};

/// The scan as a plain loop, for the comparison with the hand-written one.
struct plain_lowest_filter {
    template <class Image, class Out>
    static void store(Out* out_values, const kernel_call<Image>& call) noexcept {
        // Stays -1 when no bin below n_bins is occupied; any nonzero count, even a negative one,
        // ends the scan.
        int64_t lowest = -1;
        for (Py_ssize_t bin = 0; bin < call.n_bins; ++bin) {
            if (call.counts[bin] != 0) {
                lowest = bin;
                break;
            }
        }
        *out_values = integer_result<Out>(lowest);
    }
};

template <class Filter>
constexpr bench_kernel kernel_pair(const char* name) {
    return {name, &kernel_variant<Filter, uint8_t, uint8_t>, &kernel_variant<Filter, uint16_t, uint8_t>};
}

}  // namespace

// Without this declaration the namespace-scope const object would have internal linkage and the
// header's extern would not link.
extern const level_bench_kernels bench_kernels;
// Adding 6 skips the six characters of "level_", so level_v3 is shown as "v3".
const level_bench_kernels bench_kernels{
    VANTREL_LEVEL_NAME(VANTREL_KERNEL_LEVEL) + 6,
    {kernel_pair<bin_sum_filter>("bin_sum"), kernel_pair<lowest_filter>("lowest_occupied"),
     kernel_pair<plain_lowest_filter>("plain lowest loop")},
};

}  // namespace vantrel::bench::VANTREL_KERNEL_LEVEL
