// The application-private scheme: every request on it is answered from the
// embedded page table.
#pragma once

#include <webkit2/webkit2.h>

#include "app_config.h"

namespace nolvi {

// Must run before any web view of `context` loads anything.
void register_page_scheme(WebKitWebContext* context, const AppConfig& config);

}  // namespace nolvi
