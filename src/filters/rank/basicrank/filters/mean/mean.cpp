// Binds the mean kernel to its typed entries.
#include "filters/mean/mean.h"
#include "frame/filter_binding.h"

VANTREL_BIND_FILTER(mean)
