// Binds the equalize kernel to the 2-D and 3-D typed entries.
#include "filters/centre/equalize.h"

#include "filters/entries.h"
#include "frame/typed_entry.h"

namespace vantrel::basicrank {

const filter_entries equalize_entries = entries_for<2, equalize_filter>();
const filter_entries equalize_3d_entries = entries_for<3, equalize_filter>();

}  // namespace vantrel::basicrank
