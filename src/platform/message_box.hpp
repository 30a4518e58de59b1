// Message boxes: an error with one button, shown without an owner window, that returns when
// the user closes it. Stands in for the platform's own message box.
//
// The real program shows a GTK dialog. Without a display, or when FOLVENDRIX_MESSAGE_BOX is
// "stderr" (tests set it), the title and text go to standard error instead, one line for the
// title and the text after it, so a parent process can read what the user would have seen.
#pragma once

#include <functional>
#include <string>

namespace app_lib::platform {

// Main thread only when a display is used. Returns once the box is closed.
void show_error_message_box(const std::string& title, const std::string& text);

// A scripted stand-in for the box, for tests inside one process; an empty function puts
// the real box back. Returns the stand-in it replaced.
using MessageBoxStandIn = std::function<void(const std::string& title, const std::string& text)>;
MessageBoxStandIn replace_message_box(MessageBoxStandIn stand_in);

}  // namespace app_lib::platform
