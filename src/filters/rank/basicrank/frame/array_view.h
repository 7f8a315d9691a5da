// Turning an array argument into an array_view record and giving it up again.
#pragma once

#include <Python.h>

#include "engine_interface.h"

namespace vantrel::basicrank {

/// The element type that a slot expects.
struct element_type {
    const char* name;  ///< "uint8_t", "uint16_t", "float32_t", "float64_t", "char"
    Py_ssize_t size;   ///< bytes
    char group;        ///< 'U' unsigned integer, 'R' floating, 'C' character
};

inline constexpr element_type uint8_element{"uint8_t", 1, 'U'};
inline constexpr element_type uint16_element{"uint16_t", 2, 'U'};
inline constexpr element_type float32_element{"float32_t", 4, 'R'};
inline constexpr element_type float64_element{"float64_t", 8, 'R'};
inline constexpr element_type char_element{"char", 1, 'C'};

template <class T> inline constexpr const element_type& element_of = char_element;
template <> inline constexpr const element_type& element_of<uint8_t> = uint8_element;
template <> inline constexpr const element_type& element_of<uint16_t> = uint16_element;
template <> inline constexpr const element_type& element_of<float32_t> = float32_element;
template <> inline constexpr const element_type& element_of<float64_t> = float64_element;

/// Acquires `argument` as a C-contiguous view of `type` with `axes` axes,
/// writable when asked. None gives the record with owner None. On failure
/// returns false with the error set and holds nothing.
bool acquire_view(PyObject* argument, const element_type& type, int axes, bool writable,
                  array_view& view) noexcept;

/// Gives up a view acquired by acquire_view; a None record needs nothing.
/// `release_site` identifies the caller in the fatal report of a broken count.
void release_view(array_view& view, int release_site) noexcept;

/// Readies the type of the objects that own acquired buffers (start-up).
bool ready_view_types() noexcept;

}  // namespace vantrel::basicrank
