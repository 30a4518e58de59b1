// The real GTK pickers under a virtual display: a thread that waits for the user while the
// main loop runs, the dialog's title, filter and missing owner, and what choosing, choosing a
// folder and cancelling hand back. The test plays the user through GTK's own chooser calls.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>
#include <unistd.h>

#include "platform/file_picker.hpp"
#include "support/temp_folder.hpp"

namespace app_lib::testing {
namespace {

namespace fs = std::filesystem;
using platform::PickedFiles;
using platform::PickerRequest;

bool post_to_gtk(std::function<void()> task) {
  // The task outlives this call, which may come from another thread, so it moves to the heap. The
  // source's destroy function deletes it.
  auto* heap = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Makes the source run once; its removal is also what triggers the delete below.
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  return true;
}

// Gives a visible file chooser, or null if none is up yet. Hidden windows are passed over.
GtkWidget* open_chooser() {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) found = GTK_WIDGET(w->data);
  // Frees the list only; the windows in it still belong to GTK.
  g_list_free(windows);
  return found;
}

class FilePicker : public ::testing::Test {
 protected:
  // Unlike gtk_init, this returns false without a display instead of ending the program, so the
  // suite can fail with a readable message.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display (xvfb-run)"; }
  void SetUp() override {
    // Two PDFs whose extensions differ in case, and one file that the filter has to hide.
    for (const char* name : {"a.pdf", "B.PDF", "notes.txt"}) std::ofstream(folder_ / name) << "x";
  }

  // Runs the picker from a worker thread as a command on the pool would, plays the user with
  // act(dialog) once the dialog is up, and runs the main loop until the worker has its answer.
  template <class Act>
  Result<PickedFiles> pick(const PickerRequest& request, Act act, platform::PostToMain post = &post_to_gtk) {
    // Written by the worker and read here only after the join, so it needs no lock. It is optional
    // because there is no result until the worker has one.
    std::optional<Result<PickedFiles>> answer;
    std::atomic<bool> done{false};
    std::thread worker([&] {
      answer.emplace(platform::pick_and_wait(post, request));
      done = true;
    });
    bool acted = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < deadline) {
      // FALSE keeps the loop from blocking when nothing is pending, so done and the deadline are
      // looked at again every few milliseconds.
      while (g_main_context_iteration(nullptr, FALSE)) {}
      if (!acted) {
        // act may return false to say the dialog is not ready; it is then called again on a later
        // pass, until it returns true.
        if (GtkWidget* dialog = open_chooser()) acted = act(dialog);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!done) ADD_FAILURE() << "the picker never answered";
    worker.join();
    // Runs what the picker still has queued, so that it does not spill into the next pick.
    while (g_main_context_iteration(nullptr, FALSE)) {}
    return answer ? std::move(*answer) : Result<PickedFiles>(make_error("no answer"));
  }

  PickerRequest pdf_request() {
    PickerRequest request;
    request.title = "Import PDFs into Folvendrix";
    request.filter_name = "PDF documents";
    request.extensions = {"pdf"};
    return request;
  }

  TempFolder temp_{"picker-test"};
  const fs::path folder_ = temp_.path();
};

bool admits(GtkFileFilter* filter, const char* name) {
  GtkFileFilterInfo info{};
  // The flags tell the filter which fields are filled in. Both names are given, so a rule on
  // either one can be judged.
  info.contains = GtkFileFilterFlags(GTK_FILE_FILTER_DISPLAY_NAME | GTK_FILE_FILTER_FILENAME);
  info.display_name = name;
  info.filename = name;
  return gtk_file_filter_filter(filter, &info);
}

TEST_F(FilePicker, SeveralPdfsArePickedWithoutAnOwnerWindowThroughTheFilter) {
  std::string title;
  bool owned = true, multiple = false;
  std::vector<bool> filtered;
  const auto picked = pick(pdf_request(), [&](GtkWidget* dialog) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // An empty title marks the first call. It records the dialog's properties, points it at the
    // folder and returns false; the later calls do the selecting.
    if (title.empty()) {
      title = gtk_window_get_title(GTK_WINDOW(dialog));
      owned = gtk_window_get_transient_for(GTK_WINDOW(dialog)) != nullptr;
      multiple = gtk_file_chooser_get_select_multiple(chooser);
      GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
      EXPECT_STREQ(filter ? gtk_file_filter_get_name(filter) : "", "PDF documents");
      // Judged by name alone, so "mixed.PdF" need not exist on disk. "a.pdf.txt" shows that only
      // the last extension counts.
      if (filter)
        for (const char* name : {"a.pdf", "B.PDF", "mixed.PdF", "notes.txt", "a.pdf.txt"})
          filtered.push_back(admits(filter, name));
      gtk_file_chooser_set_current_folder(chooser, folder_.c_str());
      return false;
    }
    // The chooser loads the folder in the background; once it shows it, selecting all
    // picks what the filter lets through (notes.txt is hidden), then the user answers.
    gtk_file_chooser_select_all(chooser);
    GSList* selected = gtk_file_chooser_get_filenames(chooser);
    // Of the three files two pass the filter, so any other count means the listing is not complete
    // yet.
    const bool ready = g_slist_length(selected) == 2;
    g_slist_free_full(selected, g_free);
    if (ready) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    return ready;
  });
  ASSERT_TRUE(picked) << picked.message();
  PickedFiles files = picked.value();
  // The chooser's order is not relied on. Upper case sorts before lower case, hence B.PDF first.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (PickedFiles{folder_ / "B.PDF", folder_ / "a.pdf"}));
  EXPECT_EQ(title, "Import PDFs into Folvendrix");
  EXPECT_FALSE(owned);
  EXPECT_TRUE(multiple);
  EXPECT_EQ(filtered, (std::vector<bool>{true, true, true, false, false}));
}

TEST_F(FilePicker, AFolderIsPickedAlone) {
  PickerRequest request;
  request.kind = PickerRequest::Kind::Folder;
  request.title = "Import PDFs into Folvendrix";
  bool folder_mode = false;
  const auto picked = pick(request, [&](GtkWidget* dialog) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    folder_mode = gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    gtk_file_chooser_set_current_folder(chooser, folder_.c_str());
    // Null or another path until the chooser has taken up the folder, in which case the next pass
    // sets it and asks again. The string is the caller's to free, so it is compared first.
    gchar* current = gtk_file_chooser_get_filename(chooser);
    const bool ready = current != nullptr && folder_ == current;
    g_free(current);
    if (ready) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    return ready;
  });
  ASSERT_TRUE(picked) << picked.message();
  EXPECT_EQ(picked.value(), PickedFiles{folder_});
  EXPECT_TRUE(folder_mode);
}

TEST_F(FilePicker, CancellingGivesTheEmptyChoice) {
  // The Cancel button and closing the window are two different responses, and both must count as a
  // choice of nothing: a success with an empty list, not an error.
  for (gint response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_DELETE_EVENT}) {
    const auto picked = pick(pdf_request(), [&](GtkWidget* dialog) {
      gtk_dialog_response(GTK_DIALOG(dialog), response);
      return true;
    });
    ASSERT_TRUE(picked) << picked.message();
    EXPECT_TRUE(picked->empty());
  }
}

TEST_F(FilePicker, AnEndedLoopGivesTheEmptyChoiceInsteadOfWaitingForever) {
  // No worker is needed here: a refused post has to return at once, so the call can be made on the
  // main thread itself.
  const auto never_posted = platform::pick_and_wait([](std::function<void()>) { return false; }, pdf_request());
  ASSERT_TRUE(never_posted);
  EXPECT_TRUE(never_posted->empty());

  // The loop takes the picker, then ends while it is open: the waiting thread gives up.
  std::atomic<int> posts{0};
  // The first post goes through to GTK. Each later one returns false without queuing its task, as
  // if the loop had ended. The counter is atomic because the worker does the posting.
  auto ends_after_first = [&](std::function<void()> task) { return posts++ == 0 && post_to_gtk(std::move(task)); };
  GtkWidget* left_open = nullptr;
  const auto abandoned = pick(
      pdf_request(),
      [&](GtkWidget* dialog) {
        // Returns true without answering the dialog, so it stays open while the worker waits.
        left_open = dialog;
        return true;
      },
      ends_after_first);
  ASSERT_TRUE(abandoned);
  EXPECT_TRUE(abandoned->empty());
  // The second, refused post is how the waiting thread finds out that the loop is gone.
  EXPECT_GE(posts.load(), 2);
  ASSERT_NE(left_open, nullptr);
  // Closes the dialog left up, which open_chooser would otherwise find in a later test.
  gtk_dialog_response(GTK_DIALOG(left_open), GTK_RESPONSE_CANCEL);
  while (g_main_context_iteration(nullptr, FALSE)) {}
}

}  // namespace
}  // namespace app_lib::testing
