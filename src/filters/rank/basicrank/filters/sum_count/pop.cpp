// Binds the population kernel to its typed entries.
#include "filters/sum_count/pop.h"
#include "frame/filter_binding.h"

VANTREL_BIND_FILTER(pop)
