/*
 * Releases each slot's view at scope exit, in slot order; forget resets every slot to the empty
 * record first.
 */
#include "frame/view_guard.h"

namespace vantrel::basicrank {

view_guard::~view_guard() {
    for (array_view& view : views_) release_view(view, release_site_);
}

void view_guard::forget() noexcept { views_ = {}; }

}  // namespace vantrel::basicrank
