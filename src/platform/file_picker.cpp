// The pickers: GTK's native file chooser (a desktop portal where the session uses one, else
// GTK's own dialog), shown without a parent and answered through its response signal, so the
// main loop keeps running while the user chooses.
#include "platform/file_picker.hpp"

#include <gtk/gtk.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace app_lib::platform {

namespace {

std::mutex stand_in_mutex;
FilePickerStandIn& stand_in() {
  static FilePickerStandIn installed;
  return installed;
}

// How often a waiting thread makes sure the main loop still runs.
constexpr auto kLoopCheck = std::chrono::milliseconds(250);

// "pdf" -> "*.[pP][dD][fF]": GTK's patterns compare case, the file systems we meet do too.
std::string any_case_pattern(const std::string& extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter) {
      pattern += c;
      continue;
    }
    const char lower = char(c | 0x20);
    pattern += '[';
    pattern += lower;
    pattern += char(lower - 32);
    pattern += ']';
  }
  return pattern;
}

// Lives from show to response; the dialog's own reference is dropped with it.
struct OpenPicker {
  GtkFileChooserNative* dialog;
  PickerDone done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<OpenPicker> open(static_cast<OpenPicker*>(data));
  PickedFiles files;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* n = names; n != nullptr; n = n->next) {
      files.emplace_back(static_cast<const char*>(n->data));
      g_free(n->data);
    }
    g_slist_free(names);
  }
  PickerDone done = std::move(open->done);
  g_signal_handlers_disconnect_by_data(dialog, data);
  // The chooser still works through its hiding when the response arrives; let it finish first.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer object) -> gboolean {
        g_object_unref(object);
        return G_SOURCE_REMOVE;
      },
      open->dialog, nullptr);
  done(std::move(files));
}

}  // namespace

FilePickerStandIn replace_file_picker(FilePickerStandIn replacement) {
  std::lock_guard<std::mutex> lock(stand_in_mutex);
  return std::exchange(stand_in(), std::move(replacement));
}

void show_file_picker(const PickerRequest& request, PickerDone done) {
  FilePickerStandIn scripted;
  {
    std::lock_guard<std::mutex> lock(stand_in_mutex);
    scripted = stand_in();
  }
  if (scripted) return done(scripted(request));
  if (!gtk_init_check(nullptr, nullptr)) return done(make_error(kPickerUnavailable));

  const bool folder = request.kind == PickerRequest::Kind::Folder;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      request.title.c_str(), nullptr, folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (!folder) {
    gtk_file_chooser_set_select_multiple(chooser, TRUE);
    if (!request.filter_name.empty()) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, request.filter_name.c_str());
      for (const std::string& extension : request.extensions)
        gtk_file_filter_add_pattern(filter, any_case_pattern(extension).c_str());
      gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the floating reference
    }
  }
  auto* open = new OpenPicker{dialog, std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), open);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

Result<PickedFiles> pick_and_wait(const PostToMain& post, const PickerRequest& request) {
  struct Answer {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<Result<PickedFiles>> result;
  };
  auto answer = std::make_shared<Answer>();
  const bool posted = post([answer, request] {
    show_file_picker(request, [answer](Result<PickedFiles> result) {
      std::lock_guard<std::mutex> lock(answer->mutex);
      answer->result.emplace(std::move(result));
      answer->ready.notify_all();
    });
  });
  if (!posted) return PickedFiles{};
  std::unique_lock<std::mutex> lock(answer->mutex);
  while (!answer->result) {
    if (answer->ready.wait_for(lock, kLoopCheck) == std::cv_status::no_timeout) continue;
    // A loop that ended with the picker open never answers; the program is closing anyway.
    lock.unlock();
    const bool alive = post([] {});
    lock.lock();
    if (!alive && !answer->result) return PickedFiles{};
  }
  return std::move(*answer->result);
}

}  // namespace app_lib::platform
