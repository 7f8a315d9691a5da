// The typed-entry routines of each filter, defined beside its kernel and
// referred to only by the registry.
#pragma once

#include "frame/filter_identity.h"

namespace vantrel::basicrank {

extern const filter_entries autolevel_entries;
extern const filter_entries autolevel_3d_entries;
extern const filter_entries enhance_contrast_entries;
extern const filter_entries enhance_contrast_3d_entries;
extern const filter_entries equalize_entries;
extern const filter_entries equalize_3d_entries;
extern const filter_entries gradient_entries;
extern const filter_entries gradient_3d_entries;
extern const filter_entries maximum_entries;
extern const filter_entries maximum_3d_entries;
extern const filter_entries mean_entries;
extern const filter_entries mean_3d_entries;
extern const filter_entries minimum_entries;
extern const filter_entries minimum_3d_entries;
extern const filter_entries noise_filter_entries;
extern const filter_entries noise_filter_3d_entries;
extern const filter_entries subtract_mean_entries;
extern const filter_entries subtract_mean_3d_entries;
extern const filter_entries threshold_entries;
extern const filter_entries threshold_3d_entries;

}  // namespace vantrel::basicrank
