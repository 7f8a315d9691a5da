// Binds the gradient kernel to its typed entries.
#include "filters/range/gradient.h"
#include "frame/filter_binding.h"

VANTREL_BIND_FILTER(gradient)
