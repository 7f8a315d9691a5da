// Binds the maximum kernel to its typed entries.
#include "filters/range/maximum.h"
#include "frame/filter_binding.h"

VANTREL_BIND_FILTER(maximum)
