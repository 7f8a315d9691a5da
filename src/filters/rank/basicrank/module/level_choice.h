// Start-up's choice of the kernel level whose typed entries it registers.
#pragma once

#include "frame/kernel_levels.h"

namespace vantrel::basicrank {

/// The highest level this processor runs. A development build (with
/// VANTREL_LEVEL_OVERRIDE) takes the level named by the environment variable
/// VANTREL_KERNEL_LEVEL instead, when it is set: the tests run every level
/// this way. nullptr with ImportError set for a level that this build does
/// not hold or this processor does not run.
const level_table* choose_kernel_level() noexcept;

}  // namespace vantrel::basicrank
