// Binds the equalize kernel to its typed entries.
#include "filters/centre/equalize.h"
#include "frame/filter_binding.h"

VANTREL_BIND_FILTER(equalize)
