// Binds the windowed-histogram kernel to its typed entries.
#include "filters/distribution/windowed_hist.h"
#include "frame/filter_binding.h"

VANTREL_BIND_FILTER(windowed_hist)
