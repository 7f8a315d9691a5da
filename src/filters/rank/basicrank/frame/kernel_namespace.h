// The namespace of code compiled once per kernel level. Kernel headers, the
// shared kernel helpers and the bindings open it with
// VANTREL_KERNEL_NAMESPACE_BEGIN and close it with VANTREL_KERNEL_NAMESPACE_END,
// so that each level's copy of an inline function has a name of its own and
// the linker can never merge, say, the AVX-512 copy into the baseline path.
#pragma once

// The build defines VANTREL_KERNEL_LEVEL (level_baseline, level_v3, level_v4)
// for the sources it compiles per level, with that level's instruction set.
#ifndef VANTREL_KERNEL_LEVEL
#error "kernel code is compiled per level only: add the source to a vantrel_add_kernel_levels target"
#endif

#define VANTREL_KERNEL_NAMESPACE_BEGIN namespace vantrel::basicrank::VANTREL_KERNEL_LEVEL {
#define VANTREL_KERNEL_NAMESPACE_END }
