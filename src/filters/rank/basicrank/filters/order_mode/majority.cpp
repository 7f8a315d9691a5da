// Binds the majority kernel to the 2-D and 3-D typed entries.
#include "filters/order_mode/majority.h"

#include "filters/entries.h"
#include "frame/typed_entry.h"

namespace vantrel::basicrank {

const filter_entries majority_entries = entries_for<2, majority_filter>();
const filter_entries majority_3d_entries = entries_for<3, majority_filter>();

}  // namespace vantrel::basicrank
