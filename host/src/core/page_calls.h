// Script the host runs in the page to tell it what happened outside it. Every
// value goes in as a JSON literal, so no text from a file name or an error
// message can end up as code.
#pragma once

#include <string>
#include <string_view>

namespace nolvi {

// A JSON string literal of `text`, with invalid UTF-8 repaired first and the
// line and paragraph separators escaped as well.
std::string json_string(std::string_view text);

// How a download the page started ended.
struct DownloadOutcome {
  std::string source;  // the address the page downloaded (its blob: address)
  bool written = false;
  std::string file;    // the name it was written under, when written
  std::string folder;  // the folder it was, or would have been, written to
  std::string reason;  // why it was not written
};

// The call of the page's hostDownloadFinished with `outcome`, if the page has it.
std::string download_finished_call(const DownloadOutcome& outcome);

}  // namespace nolvi
