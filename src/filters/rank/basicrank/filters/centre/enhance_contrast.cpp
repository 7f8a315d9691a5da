// Binds the enhance contrast kernel to the 2-D and 3-D typed entries.
#include "filters/centre/enhance_contrast.h"

#include "filters/entries.h"
#include "frame/typed_entry.h"

namespace vantrel::basicrank {

const filter_entries enhance_contrast_entries = entries_for<2, enhance_contrast_filter>();
const filter_entries enhance_contrast_3d_entries = entries_for<3, enhance_contrast_filter>();

}  // namespace vantrel::basicrank
