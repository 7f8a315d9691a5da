// Binds the threshold kernel to the 2-D and 3-D typed entries.
#include "filters/mean/threshold.h"

#include "filters/entries.h"
#include "frame/typed_entry.h"

namespace vantrel::basicrank {

const filter_entries threshold_entries = entries_for<2, threshold_filter>();
const filter_entries threshold_3d_entries = entries_for<3, threshold_filter>();

}  // namespace vantrel::basicrank
