// Binds the median kernel to the 2-D and 3-D typed entries.
#include "filters/order_mode/median.h"

#include "filters/entries.h"
#include "frame/typed_entry.h"

namespace vantrel::basicrank {

const filter_entries median_entries = entries_for<2, median_filter>();
const filter_entries median_3d_entries = entries_for<3, median_filter>();

}  // namespace vantrel::basicrank
