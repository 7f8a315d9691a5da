// Binds the noise filter kernel to the 2-D and 3-D typed entries.
#include "filters/centre/noise_filter.h"

#include "filters/entries.h"
#include "frame/typed_entry.h"

namespace vantrel::basicrank {

const filter_entries noise_filter_entries = entries_for<2, noise_filter_filter>();
const filter_entries noise_filter_3d_entries = entries_for<3, noise_filter_filter>();

}  // namespace vantrel::basicrank
