// The typed-entry routines of each filter, defined beside its kernel and
// referred to only by the registry.
#pragma once

#include "frame/filter_identity.h"

namespace vantrel::basicrank {

extern const filter_entries autolevel_entries;
extern const filter_entries autolevel_3d_entries;
extern const filter_entries entropy_entries;
extern const filter_entries entropy_3d_entries;
extern const filter_entries gradient_entries;
extern const filter_entries gradient_3d_entries;
extern const filter_entries maximum_entries;
extern const filter_entries maximum_3d_entries;
extern const filter_entries minimum_entries;
extern const filter_entries minimum_3d_entries;
extern const filter_entries otsu_entries;
extern const filter_entries otsu_3d_entries;
extern const filter_entries windowed_hist_entries;

}  // namespace vantrel::basicrank
