// Binds the mean kernel to the 2-D and 3-D typed entries.
#include "filters/mean/mean.h"

#include "filters/entries.h"
#include "frame/typed_entry.h"

namespace vantrel::basicrank {

const filter_entries mean_entries = entries_for<2, mean_filter>();
const filter_entries mean_3d_entries = entries_for<3, mean_filter>();

}  // namespace vantrel::basicrank
