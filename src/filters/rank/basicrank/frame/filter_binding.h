// Binding a kernel: VANTREL_BIND_FILTER(name), in the source that includes the
// kernel header filters/<group>/<name>.h, defines <name>_binding: the 2-D and
// 3-D typed entries and the kernels of `<name>_filter` for every signature
// key, in the namespace of the level being compiled.
#pragma once

#include "filters/bindings.h"
#include "frame/kernel_conventions.h"
#include "frame/kernel_levels.h"
#include "frame/kernel_namespace.h"
#include "frame/typed_entry.h"

VANTREL_KERNEL_NAMESPACE_BEGIN

/// The binding of `Filter`, whose kernel is `Filter::store<Image, Out>`;
/// filled when the module loads (erasing a kernel type is no constant
/// expression).
template <class Filter>
filter_binding binding_for() {
    filter_binding binding{entries_for<2, Filter>(), entries_for<3, Filter>(), {}};
    for_each_key([&]<class Image, class Out>(int index) {
        const kernel_fn<Image, Out> kernel = &kernel_variant<Filter, Image, Out>;
        binding.kernels[index] = reinterpret_cast<erased_kernel>(kernel);
    });
    return binding;
}

VANTREL_KERNEL_NAMESPACE_END

#define VANTREL_BIND_FILTER(NAME)                                                              \
    VANTREL_KERNEL_NAMESPACE_BEGIN                                                             \
    const filter_binding NAME##_binding = binding_for<NAME##_filter>();                          \
    VANTREL_KERNEL_NAMESPACE_END
