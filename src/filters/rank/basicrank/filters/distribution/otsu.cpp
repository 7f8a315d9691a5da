// Binds the otsu kernel to the 2-D and 3-D typed entries.
#include "filters/distribution/otsu.h"

#include "filters/entries.h"
#include "frame/typed_entry.h"

namespace vantrel::basicrank {

const filter_entries otsu_entries = entries_for<2, otsu_filter>();
const filter_entries otsu_3d_entries = entries_for<3, otsu_filter>();

}  // namespace vantrel::basicrank
