// Binds the autolevel kernel to the 2-D and 3-D typed entries.
#include "filters/autolevel/autolevel.h"

#include "filters/entries.h"
#include "frame/typed_entry.h"

namespace vantrel::basicrank {

const filter_entries autolevel_entries = entries_for<2, autolevel_filter>();
const filter_entries autolevel_3d_entries = entries_for<3, autolevel_filter>();

}  // namespace vantrel::basicrank
