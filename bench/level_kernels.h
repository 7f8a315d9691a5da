// The benchmark's kernels, compiled once per kernel level like the module's:
// the mean's scan (bin_sum), and the minimum's scan both hand-written
// (lowest_occupied) and as the plain loop the compiler makes of it.
#pragma once

#include <cstdint>

#include "engine_interface.h"

namespace vantrel::bench {

/// One kernel for the two image types, out type uint8_t.
struct bench_kernel {
    const char* name;
    kernel_fn<uint8_t, uint8_t> for_uint8;
    kernel_fn<uint16_t, uint8_t> for_uint16;
};

/// One level's benchmark kernels.
struct level_bench_kernels {
    const char* level;
    bench_kernel kernels[3];  ///< bin_sum, lowest_occupied, plain lowest loop
};

namespace level_baseline { extern const level_bench_kernels bench_kernels; }
#if defined(VANTREL_X86_64_LEVELS)
namespace level_v3 { extern const level_bench_kernels bench_kernels; }
namespace level_v4 { extern const level_bench_kernels bench_kernels; }
#endif

}  // namespace vantrel::bench
