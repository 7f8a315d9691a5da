// Binds the entropy kernel to the 2-D and 3-D typed entries.
#include "filters/distribution/entropy.h"

#include "filters/entries.h"
#include "frame/typed_entry.h"

namespace vantrel::basicrank {

const filter_entries entropy_entries = entries_for<2, entropy_filter>();
const filter_entries entropy_3d_entries = entries_for<3, entropy_filter>();

}  // namespace vantrel::basicrank
