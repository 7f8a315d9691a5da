// Binds the maximum kernel to the 2-D and 3-D typed entries.
#include "filters/range/maximum.h"

#include "filters/entries.h"
#include "frame/typed_entry.h"

namespace vantrel::basicrank {

const filter_entries maximum_entries = entries_for<2, maximum_filter>();
const filter_entries maximum_3d_entries = entries_for<3, maximum_filter>();

}  // namespace vantrel::basicrank
