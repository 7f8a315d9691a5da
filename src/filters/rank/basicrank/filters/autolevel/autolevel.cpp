// Binds the autolevel kernel to its typed entries.
#include "filters/autolevel/autolevel.h"
#include "frame/filter_binding.h"

VANTREL_BIND_FILTER(autolevel)
