// Binds the entropy kernel to its typed entries.
#include "filters/distribution/entropy.h"
#include "frame/filter_binding.h"

VANTREL_BIND_FILTER(entropy)
