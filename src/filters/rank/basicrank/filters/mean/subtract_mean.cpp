// Binds the subtract mean kernel to the 2-D and 3-D typed entries.
#include "filters/mean/subtract_mean.h"

#include "filters/entries.h"
#include "frame/typed_entry.h"

namespace vantrel::basicrank {

const filter_entries subtract_mean_entries = entries_for<2, subtract_mean_filter>();
const filter_entries subtract_mean_3d_entries = entries_for<3, subtract_mean_filter>();

}  // namespace vantrel::basicrank
