// Binds the geometric-mean kernel to the 2-D and 3-D typed entries.
#include "filters/sum_count/geometric_mean.h"

#include "filters/entries.h"
#include "frame/typed_entry.h"

namespace vantrel::basicrank {

const filter_entries geometric_mean_entries = entries_for<2, geometric_mean_filter>();
const filter_entries geometric_mean_3d_entries = entries_for<3, geometric_mean_filter>();

}  // namespace vantrel::basicrank
