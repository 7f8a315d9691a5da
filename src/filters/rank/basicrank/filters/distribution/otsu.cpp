// Binds the otsu kernel to its typed entries.
#include "filters/distribution/otsu.h"
#include "frame/filter_binding.h"

VANTREL_BIND_FILTER(otsu)
