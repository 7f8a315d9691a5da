// The table of the level being compiled: its bindings in filter-list order
// and its copies of the shared helpers.
#include "filters/bindings.h"
#include "frame/kernel_conventions.h"
#include "frame/kernel_levels.h"
#include "frame/kernel_namespace.h"

#define VANTREL_STRINGIZE(X) #X
#define VANTREL_LEVEL_NAME(X) VANTREL_STRINGIZE(X)

VANTREL_KERNEL_NAMESPACE_BEGIN

#define VANTREL_BINDING_ADDRESS(BINDING, NAME, DIMENSION, LINE) &BINDING##_binding,

/// The level's name without its "level_" prefix.
constexpr const char* level_name = VANTREL_LEVEL_NAME(VANTREL_KERNEL_LEVEL) + 6;

extern const level_table table;
const level_table table{
    level_name,
    {VANTREL_FILTER_LIST(VANTREL_BINDING_ADDRESS)},
    &lowest_occupied,
    &highest_occupied,
    &bin_sum,
};

#undef VANTREL_BINDING_ADDRESS

VANTREL_KERNEL_NAMESPACE_END
