// Binds the minimum kernel to the 2-D and 3-D typed entries.
#include "filters/range/minimum.h"

#include "filters/entries.h"
#include "frame/typed_entry.h"

namespace vantrel::basicrank {

const filter_entries minimum_entries = entries_for<2, minimum_filter>();
const filter_entries minimum_3d_entries = entries_for<3, minimum_filter>();

}  // namespace vantrel::basicrank
