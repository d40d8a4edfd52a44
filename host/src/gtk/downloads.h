// Downloads: every one is written, without a question, to a reserved free name
// in the download folder.
#pragma once

#include "shell.h"

namespace nolvi {

void connect_downloads(Shell& shell);

// Ends the event loop once no download is writing any more (bounded wait), so
// that a file saved just before quitting is not cut short.
void quit_when_downloads_end(Shell& shell);

}  // namespace nolvi
