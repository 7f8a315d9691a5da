// Binds the sum kernel to the 2-D and 3-D typed entries.
#include "filters/sum_count/sum.h"

#include "filters/entries.h"
#include "frame/typed_entry.h"

namespace vantrel::basicrank {

const filter_entries sum_entries = entries_for<2, sum_filter>();
const filter_entries sum_3d_entries = entries_for<3, sum_filter>();

}  // namespace vantrel::basicrank
