// The page's zoom: in steps from the View menu, its keys and Ctrl+wheel, kept
// between runs in the settings file.
#pragma once

#include "menu_table.h"
#include "shell.h"

namespace nolvi {

// Reads the kept zoom, applies it to the view and takes Ctrl+wheel over the view.
void connect_zoom(Shell& shell);

// Zooms in, out or back to normal (the three zoom actions), and keeps the level.
void change_zoom(Shell& shell, HostAction action);

}  // namespace nolvi
