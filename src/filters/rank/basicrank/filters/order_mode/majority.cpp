// Binds the majority kernel to its typed entries.
#include "filters/order_mode/majority.h"
#include "frame/filter_binding.h"

VANTREL_BIND_FILTER(majority)
