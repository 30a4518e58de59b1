// File and folder pickers: the system's dialog for several files of one kind, or for one
// folder, shown without an owner window. Stands in for the platform's own pickers.
//
// The dialog belongs to the main thread and never blocks it: show_file_picker returns at once
// and reports the choice later on the main thread. Work on another thread that must wait for
// the user (a command on the blocking pool) uses pick_and_wait with a way to post to the main
// thread. Tests in one process install a scripted stand-in; the headless back end has no GTK.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace app_lib::platform {

inline constexpr const char* kPickerUnavailable = "The file picker could not be opened.";

struct PickerRequest {
  enum class Kind { Files, Folder };
  Kind kind = Kind::Files;
  std::string title;
  // Files only: the filter's name and the extensions it admits (without the dot, matched
  // without regard to ASCII case). No filter when the name is empty.
  std::string filter_name;
  std::vector<std::string> extensions;
};

// What the user chose, in the picker's order; empty when the picker was cancelled.
using PickedFiles = std::vector<std::filesystem::path>;
using PickerDone = std::function<void(Result<PickedFiles>)>;

// Main thread only. Shows the picker and returns at once; done runs once, on the main thread,
// with the choice, or with kPickerUnavailable when no display can show a picker.
void show_file_picker(const PickerRequest& request, PickerDone done);

// Blocks the calling thread (never the main thread) until the user has chosen. post hands work
// to the main thread and returns false once its loop has ended; then, or when the loop ends
// while the picker is open, the result is the empty choice.
using PostToMain = std::function<bool(std::function<void()>)>;
Result<PickedFiles> pick_and_wait(const PostToMain& post, const PickerRequest& request);

// A scripted stand-in for the picker, for tests inside one process; it runs where the picker
// would (on the main thread). An empty function puts the real picker back. Returns the
// stand-in it replaced.
using FilePickerStandIn = std::function<Result<PickedFiles>(const PickerRequest&)>;
FilePickerStandIn replace_file_picker(FilePickerStandIn stand_in);

}  // namespace app_lib::platform
