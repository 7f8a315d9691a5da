// Binds the windowed-histogram kernel to the 2-D typed entries; it has no
// 3-D form.
#include "filters/distribution/windowed_hist.h"

#include "filters/entries.h"
#include "frame/typed_entry.h"

namespace vantrel::basicrank {

const filter_entries windowed_hist_entries = entries_for<2, windowed_hist_filter>();

}  // namespace vantrel::basicrank
