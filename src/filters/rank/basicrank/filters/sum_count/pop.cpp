// Binds the population kernel to the 2-D and 3-D typed entries.
#include "filters/sum_count/pop.h"

#include "filters/entries.h"
#include "frame/typed_entry.h"

namespace vantrel::basicrank {

const filter_entries pop_entries = entries_for<2, pop_filter>();
const filter_entries pop_3d_entries = entries_for<3, pop_filter>();

}  // namespace vantrel::basicrank
