// Binds the minimum kernel to its typed entries.
#include "filters/range/minimum.h"
#include "frame/filter_binding.h"

VANTREL_BIND_FILTER(minimum)
