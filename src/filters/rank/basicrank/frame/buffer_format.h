// Reading a buffer's struct-syntax format text against a slot's element type.
#pragma once

#include "frame/array_view.h"

namespace vantrel::basicrank {

/// True when `format` describes exactly one element that matches `type`;
/// otherwise false with ValueError set.
bool check_buffer_format(const char* format, const element_type& type) noexcept;

}  // namespace vantrel::basicrank
