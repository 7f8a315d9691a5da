// Binds the subtract-mean kernel to its typed entries.
#include "filters/mean/subtract_mean.h"
#include "frame/filter_binding.h"

VANTREL_BIND_FILTER(subtract_mean)
