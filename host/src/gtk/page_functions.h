// Calling the page's host functions (hostUnsavedDocuments and the like) and
// awaiting what they promise, within a time limit.
#pragma once

#include <chrono>
#include <functional>

#include "shell.h"

namespace nolvi {

// What the call settled to; nullptr when the page threw, its process ended, or
// it did not settle in time.
using PageFunctionReply = std::function<void(Shell&, JSCValue*)>;

// Runs `body` as the body of an async function in the page and hands its
// settled value to `reply`, exactly once (at once when there is no view).
void call_page_function(Shell& shell, const char* body, std::chrono::seconds limit,
                        PageFunctionReply reply);

}  // namespace nolvi
