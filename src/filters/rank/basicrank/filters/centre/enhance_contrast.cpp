// Binds the enhance-contrast kernel to its typed entries.
#include "filters/centre/enhance_contrast.h"
#include "frame/filter_binding.h"

VANTREL_BIND_FILTER(enhance_contrast)
