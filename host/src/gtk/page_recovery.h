// When the page's web process ends unexpectedly: the page is loaded again, or,
// when it keeps ending, the window says so and offers to try again.
#pragma once

#include "shell.h"

namespace nolvi {

// The panel shown in place of a stopped page, hidden until then; the caller
// packs it beside the view.
GtkWidget* build_stopped_panel(Shell& shell);

void connect_page_recovery(Shell& shell);

}  // namespace nolvi
