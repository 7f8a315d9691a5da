#include "frame/view_guard.h"

namespace vantrel::basicrank {

view_guard::~view_guard() {
    for (array_view& view : views_) release_view(view, release_site_);
}

}  // namespace vantrel::basicrank
