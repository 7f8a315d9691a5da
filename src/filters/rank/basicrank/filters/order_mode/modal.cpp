// Binds the modal kernel to the 2-D and 3-D typed entries.
#include "filters/order_mode/modal.h"

#include "filters/entries.h"
#include "frame/typed_entry.h"

namespace vantrel::basicrank {

const filter_entries modal_entries = entries_for<2, modal_filter>();
const filter_entries modal_3d_entries = entries_for<3, modal_filter>();

}  // namespace vantrel::basicrank
