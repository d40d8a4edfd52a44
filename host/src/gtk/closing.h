// Closing the main window and quitting: with unsaved documents the user is
// asked first (see close_flow.h), and the page still has its say in beforeunload.
#pragma once

#include "shell.h"

namespace nolvi {

// The window's close button, the menu's Close Window and Quit all end here.
void request_close(Shell& shell);

// Wires the window's close request and the view's close to the end of the loop.
void connect_closing(Shell& shell);

}  // namespace nolvi
