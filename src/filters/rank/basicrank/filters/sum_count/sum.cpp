// Binds the sum kernel to its typed entries.
#include "filters/sum_count/sum.h"
#include "frame/filter_binding.h"

VANTREL_BIND_FILTER(sum)
