// Binds the noise-filter kernel to its typed entries.
#include "filters/centre/noise_filter.h"
#include "frame/filter_binding.h"

VANTREL_BIND_FILTER(noise_filter)
