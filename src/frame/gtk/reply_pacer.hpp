// Keeps a page taking in a large custom-scheme reply while it arrives.
//
// WebKit hands such a reply to the page 8 KiB at a time. Each piece resolves the page's pending
// read, but the page's code only goes on at its next task; while pieces keep coming none runs, so
// they pile up in WebKit's buffer, whose every growth copies its whole list of pieces: a 400 MB
// library listing took 11-15 s to reach the page instead of 3-4. A script evaluation is such a
// task. While the reply is being read, the pacer asks the view to run an empty script every few
// milliseconds, so the page takes each piece as it comes.
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>

namespace app_lib::frame::gtk {

// Replies smaller than this reach the page in few pieces and need no pacing.
inline constexpr std::size_t kPacedReplyBytes = 4 * 1024 * 1024;

// Paces `view` while WebKit reads `stream` (a seekable stream of `size` bytes): until it has been
// read to its end, closed, or left unread for a while, or the view is gone.
void pace_reply(WebKitWebView* view, GInputStream* stream, std::size_t size);

}  // namespace app_lib::frame::gtk
