// Binds the geometric-mean kernel to its typed entries.
#include "filters/sum_count/geometric_mean.h"
#include "frame/filter_binding.h"

VANTREL_BIND_FILTER(geometric_mean)
