// Binds the gradient kernel to the 2-D and 3-D typed entries.
#include "filters/range/gradient.h"

#include "filters/entries.h"
#include "frame/typed_entry.h"

namespace vantrel::basicrank {

const filter_entries gradient_entries = entries_for<2, gradient_filter>();
const filter_entries gradient_3d_entries = entries_for<3, gradient_filter>();

}  // namespace vantrel::basicrank
