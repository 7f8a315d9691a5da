// The typed-entry routines of each filter, defined beside its kernel and
// referred to only by the registry.
#pragma once

#include "frame/filter_identity.h"

namespace vantrel::basicrank {

// Declarations only: each const object is defined once in another source file, and a name here
// without a definition gives a link error only where something refers to it.
extern const filter_entries autolevel_entries;
extern const filter_entries autolevel_3d_entries;
extern const filter_entries geometric_mean_entries;
extern const filter_entries geometric_mean_3d_entries;
extern const filter_entries gradient_entries;
extern const filter_entries gradient_3d_entries;
extern const filter_entries majority_entries;
extern const filter_entries majority_3d_entries;
extern const filter_entries maximum_entries;
extern const filter_entries maximum_3d_entries;
extern const filter_entries median_entries;
extern const filter_entries median_3d_entries;
extern const filter_entries minimum_entries;
extern const filter_entries minimum_3d_entries;
extern const filter_entries modal_entries;
extern const filter_entries modal_3d_entries;
extern const filter_entries pop_entries;
extern const filter_entries pop_3d_entries;
// Objects come in pairs, a 2-D name and the same name with _3d, so a filter's two dimensions are
// looked up separately.
extern const filter_entries sum_entries;
extern const filter_entries sum_3d_entries;

}  // namespace vantrel::basicrank
