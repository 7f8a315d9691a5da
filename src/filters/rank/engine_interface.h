// The contract between the histogram engine (histbase, histbase_3d) and the
// filter module (basicrank): the array record, the per-pixel kernel type, the
// engine variant types, and the names and signature texts under which each
// engine module publishes its eight variants. What the engine computes for a
// call (geometry, counted and filled pixels, refusals, overlap, threads) is
// written once, in README.md, "What the engine computes".
#pragma once

#include <Python.h>

#include <cstdint>
#include <type_traits>

namespace vantrel {

using float32_t = float;
using float64_t = double;

/// The record that describes one acquired array; it travels by value.
/// Entries past the array's number of axes are 0. A None argument has owner
/// Py_None and every other word 0.
struct array_view {
    PyObject* owner;
    char* data;
    Py_ssize_t extents[8];
    Py_ssize_t strides[8];
    Py_ssize_t suboffsets[8];
};

/// A None argument: owner None (or no owner at all, for records made in C++).
inline bool is_none(const array_view& view) noexcept {
    return view.owner == nullptr || view.owner == Py_None;
}

/// Per-pixel kernel: out_values, out_depth, histogram, population,
/// centre_value, n_bins, bin_offset, real_param_1, real_param_2, int_param_1,
/// int_param_2.
template <class Image, class Out>
using kernel_fn = void (*)(Out*, Py_ssize_t, array_view, double, Image, Py_ssize_t, Py_ssize_t,
                           double, double, Py_ssize_t, Py_ssize_t);

/// 2-D engine variant: kernel, image, footprint, mask, out, shift_x, shift_y,
/// real_param_1, real_param_2, int_param_1, int_param_2, n_bins.
template <class Image, class Out>
using engine_2d_fn = void (*)(kernel_fn<Image, Out>, array_view, array_view, array_view,
                              array_view, int8_t, int8_t, double, double, Py_ssize_t, Py_ssize_t,
                              Py_ssize_t);

/// 3-D engine variant: as the 2-D one with shift_z after shift_y.
template <class Image, class Out>
using engine_3d_fn = void (*)(kernel_fn<Image, Out>, array_view, array_view, array_view,
                              array_view, int8_t, int8_t, int8_t, double, double, Py_ssize_t,
                              Py_ssize_t, Py_ssize_t);

template <int Dim, class Image, class Out>
using engine_fn = std::conditional_t<Dim == 2, engine_2d_fn<Image, Out>, engine_3d_fn<Image, Out>>;

/// Element type names as they stand in signature keys and messages.
template <class T> inline constexpr const char* type_name = nullptr;
template <> inline constexpr const char* type_name<uint8_t> = "uint8_t";
template <> inline constexpr const char* type_name<uint16_t> = "uint16_t";
template <> inline constexpr const char* type_name<float32_t> = "float32_t";
template <> inline constexpr const char* type_name<float64_t> = "float64_t";

/// One signature key: the image element type and the out element type.
template <class Image, class Out>
struct signature_key {
    using image = Image;
    using out = Out;
};

/// Calls `visit.template operator()<Image, Out>(index)` for the 8 keys in
/// their fixed order: uint8_t image with each out type, then uint16_t image.
template <class Visitor>
constexpr void for_each_key(Visitor&& visit) {
    visit.template operator()<uint8_t, uint8_t>(0);
    visit.template operator()<uint8_t, uint16_t>(1);
    visit.template operator()<uint8_t, float32_t>(2);
    visit.template operator()<uint8_t, float64_t>(3);
    visit.template operator()<uint16_t, uint8_t>(4);
    visit.template operator()<uint16_t, uint16_t>(5);
    visit.template operator()<uint16_t, float32_t>(6);
    visit.template operator()<uint16_t, float64_t>(7);
}

inline constexpr int key_count = 8;

// Signature texts. They spell the variant's C type; the module accepts an
// engine variant only when its capsule name equals the text character for
// character. Keep the spelling here and nowhere else.
#define VANTREL_KERNEL_TEXT(IMAGE, OUT)                                                           \
    "void (*)(" OUT " *, Py_ssize_t, array_view, double, " IMAGE                                  \
    ", Py_ssize_t, Py_ssize_t, double, double, Py_ssize_t, Py_ssize_t)"
#define VANTREL_ENGINE_2D_TEXT(IMAGE, OUT)                                                        \
    "void (" VANTREL_KERNEL_TEXT(IMAGE, OUT)                                                      \
    ", array_view, array_view, array_view, array_view, int8_t, int8_t, double, double, "          \
    "Py_ssize_t, Py_ssize_t, Py_ssize_t)"
#define VANTREL_ENGINE_3D_TEXT(IMAGE, OUT)                                                        \
    "void (" VANTREL_KERNEL_TEXT(IMAGE, OUT)                                                      \
    ", array_view, array_view, array_view, array_view, int8_t, int8_t, int8_t, double, double, "  \
    "Py_ssize_t, Py_ssize_t, Py_ssize_t)"
#define VANTREL_ENGINE_ROW(IMAGE, OUT)                                                            \
    {"_core[" IMAGE "|" OUT "]", VANTREL_ENGINE_2D_TEXT(IMAGE, OUT), "_core_3D[" IMAGE "|" OUT "]", \
     VANTREL_ENGINE_3D_TEXT(IMAGE, OUT)}

/// Entry names and signature texts of one key, for both engines.
struct engine_export_names {
    const char* entry_2d;
    const char* signature_2d;
    const char* entry_3d;
    const char* signature_3d;
};

/// Indexed like `for_each_key`.
inline constexpr engine_export_names engine_exports[key_count] = {
    VANTREL_ENGINE_ROW("uint8_t", "uint8_t"),   VANTREL_ENGINE_ROW("uint8_t", "uint16_t"),
    VANTREL_ENGINE_ROW("uint8_t", "float32_t"), VANTREL_ENGINE_ROW("uint8_t", "float64_t"),
    VANTREL_ENGINE_ROW("uint16_t", "uint8_t"),  VANTREL_ENGINE_ROW("uint16_t", "uint16_t"),
    VANTREL_ENGINE_ROW("uint16_t", "float32_t"), VANTREL_ENGINE_ROW("uint16_t", "float64_t"),
};

#undef VANTREL_ENGINE_ROW
#undef VANTREL_ENGINE_3D_TEXT
#undef VANTREL_ENGINE_2D_TEXT
#undef VANTREL_KERNEL_TEXT

/// Index of a key in `engine_exports` and in every signature table.
template <class Image, class Out>
constexpr int key_index() {
    constexpr int image_part = std::is_same_v<Image, uint8_t> ? 0 : 4;
    if constexpr (std::is_same_v<Out, uint8_t>) return image_part + 0;
    else if constexpr (std::is_same_v<Out, uint16_t>) return image_part + 1;
    else if constexpr (std::is_same_v<Out, float32_t>) return image_part + 2;
    else return image_part + 3;
}

/// Whether every key's index is its place in the order of `for_each_key`.
constexpr bool key_indices_follow_key_order() {
    bool follow = true;
    for_each_key([&]<class Image, class Out>(int index) { follow = follow && key_index<Image, Out>() == index; });
    return follow;
}

static_assert(key_indices_follow_key_order(), "key_index must give each key its place in for_each_key");

}  // namespace vantrel
