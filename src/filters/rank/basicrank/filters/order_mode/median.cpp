// Binds the median kernel to its typed entries.
#include "filters/order_mode/median.h"
#include "frame/filter_binding.h"

VANTREL_BIND_FILTER(median)
