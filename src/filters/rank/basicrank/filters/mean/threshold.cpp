// Binds the threshold kernel to its typed entries.
#include "filters/mean/threshold.h"
#include "frame/filter_binding.h"

VANTREL_BIND_FILTER(threshold)
