// Binds the modal kernel to its typed entries.
#include "filters/order_mode/modal.h"
#include "frame/filter_binding.h"

VANTREL_BIND_FILTER(modal)
