// The binding of every filter, declared from the filter list, in the
// namespace of the level being compiled.
#pragma once

#include "filters/filter_list.h"
#include "frame/kernel_levels.h"
#include "frame/kernel_namespace.h"

VANTREL_KERNEL_NAMESPACE_BEGIN

#define VANTREL_DECLARE_BINDING(BINDING, NAME, DIMENSION, LINE) extern const filter_binding BINDING##_binding;
VANTREL_FILTER_LIST(VANTREL_DECLARE_BINDING)
#undef VANTREL_DECLARE_BINDING

VANTREL_KERNEL_NAMESPACE_END
