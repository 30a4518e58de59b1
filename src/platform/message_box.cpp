// The error message box: a modal GTK dialog, or standard error where no display can show one.
#include "platform/message_box.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace app_lib::platform {

namespace {

std::mutex stand_in_mutex;
MessageBoxStandIn& stand_in() {
  static MessageBoxStandIn installed;
  return installed;
}

void write_to_stderr(const std::string& title, const std::string& text) {
  std::fprintf(stderr, "%s\n%s\n", title.c_str(), text.c_str());
  std::fflush(stderr);
}

bool wants_stderr() {
  const char* mode = std::getenv("FOLVENDRIX_MESSAGE_BOX");
  return mode != nullptr && std::strcmp(mode, "stderr") == 0;
}

}  // namespace

MessageBoxStandIn replace_message_box(MessageBoxStandIn replacement) {
  std::lock_guard<std::mutex> lock(stand_in_mutex);
  return std::exchange(stand_in(), std::move(replacement));
}

void show_error_message_box(const std::string& title, const std::string& text) {
  MessageBoxStandIn scripted;
  {
    std::lock_guard<std::mutex> lock(stand_in_mutex);
    scripted = stand_in();
  }
  if (scripted) return scripted(title, text);
  // The variable is tested first, so GTK is not initialised when standard error is asked for.
  // gtk_init_check returns false without a usable display, where gtk_init would end the program.
  if (wants_stderr() || !gtk_init_check(nullptr, nullptr)) return write_to_stderr(title, text);

  // The text goes in as an argument to "%s", so a percent sign in it is shown, not read as a
  // format.
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  // Blocks in a nested main loop until the user responds, and leaves the dialog alive, hence the
  // destroy after it.
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace app_lib::platform
