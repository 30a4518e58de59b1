/*
 * Saves a page's bytes as a new file in the Downloads folder and serves the later requests to open
 * or reveal it. A save cleans the name, claims the first free numbered variant by creating it, and
 * inserts the resulting path into the shared "saved" state. Opening and revealing look the
 * requested path up in that state and act on the stored path, never on the caller's text. A file
 * must therefore be saved first, and its path recorded, before either follow-up can succeed.
 */
#include "downloads/downloads.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "platform/file_manager.hpp"
#include "platform/known_folders.hpp"
#include "platform/shell.hpp"

namespace app_lib::downloads {

namespace {

namespace fs = std::filesystem;

// The longest suffix, " (9999)", takes the 7 bytes that clean_download_name leaves free; a larger
// bound needs more room kept there.
constexpr int kMaxNumber = 9'999;

// Kinds that run code when opened: the other platform's list and this one's own.
constexpr std::array<std::string_view, 32> kNeverOpened = {
    "exe", "com", "bat",  "cmd",  "msi",         "msp",    "ps1",     "psm1", "vbs", "vbe",      "js",
    "jse", "wsf", "wsh",  "scr",  "pif",         "hta",    "reg",     "dll",  "jar", "lnk",      "url",
    "cpl", "msc", "appx", "msix", "application", "gadget", "desktop", "sh",   "run", "appimage",
};

// A write may accept only part of the bytes, so the loop resumes at the first unwritten one. An
// interrupted call is repeated, while any other error or a zero result ends it; an empty file
// succeeds without a write.
bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

// Taken sends the caller on to the next number, while Failed ends the save, since another name
// would not cure it.
enum class Written { Done, Taken, Failed };

// The candidate is claimed by creating it: if it exists, someone else has it. Never an
// executable mode, whatever the content.
Written write_new_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  // O_EXCL makes the existence test and the creation one step, so two saves racing for a name
  // cannot both get it, and a symbolic link in that place is not followed.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno == EEXIST ? Written::Taken : Written::Failed;
  const bool written = write_all(fd, bytes);
  // The close comes first in the condition so the descriptor is released even after a failed
  // write. Its own error counts as a failure too, because some file systems report a lost write
  // only then.
  if (::close(fd) != 0 || !written) {
    ::unlink(path.c_str());
    return Written::Failed;
  }
  return Written::Done;
}

// Either separator for the other, runs of separators as one, no trailing separator.
std::string comparable(std::string_view path) {
  std::string out;
  for (char c : path) {
    if (c == '\\') c = '/';
    // A separator is dropped when the output already ends in one: "/home//u\a/" gives
    // "/home/u/a/", and the step after the loop removes the last slash.
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  // The size test keeps the root "/" from becoming empty.
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace

Result<fs::path> store_download(const fs::path& folder, const std::string& name, std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kMaxDownloadBytes) return make_error(kTooLarge);
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The result rests on the error code, not on the return value of create_directories, which is
  // also false when the folder already exists.
  if (ec || !fs::is_directory(folder, ec)) return make_error(kFolderUnreachable);

  const std::string cleaned = clean_download_name(name);
  const NameParts parts = split_name(cleaned);
  for (int n = 0; n <= kMaxNumber; ++n) {
    // "a.txt" is tried as it is, then as "a (1).txt", "a (2).txt" and so on.
    const std::string candidate = n == 0 ? cleaned : parts.stem + " (" + std::to_string(n) + ")" + parts.extension;
    const fs::path path = folder / candidate;
    switch (write_new_file(path, bytes)) {
      case Written::Done: return path;
      // This continues the for loop, not the switch, and so moves to the next number.
      case Written::Taken: continue;
      case Written::Failed: return make_error(kNotWritten);
    }
  }
  return make_error(kNotWritten);
}

Result<fs::path> find_saved_download(Guarded<SavedDownloads>& saved, const std::string& path) {
  std::optional<fs::path> found;
  {
    auto lock = saved.lock();
    if (!lock) return make_error(kNotSaved);
    const std::string wanted = comparable(path);
    for (const fs::path& p : (*lock)->paths)
      if (comparable(p.native()) == wanted) {
        // The path is copied out so that the file system is asked after the lock is released.
        found = p;
        break;
      }
  }
  if (!found) return make_error(kNotSaved);
  std::error_code ec;
  if (!fs::is_regular_file(*found, ec)) return make_error(kNoLongerThere);
  return *found;
}

// Only the last extension counts, in any ASCII case: "setup.EXE" is refused, "run.sh.txt" is not.
// A name without a dot, or with its only dot in front, has no extension and gives false.
bool never_opened(const fs::path& path) {
  const std::string file = path.filename().native();
  const std::size_t dot = file.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string extension = base::ascii_lower(file.substr(dot + 1));
  if (!base::is_utf8(extension)) return false;
  for (std::string_view kind : kNeverOpened)
    if (extension == kind) return true;
  return false;
}

}  // namespace app_lib::downloads

namespace app_lib {

namespace {

using commands::CommandCall;
using commands::CommandKind;
using commands::CommandRow;
using downloads::SavedDownloads;

void desktop_save_download(CommandCall& call) {
  auto saved = call.state<SavedDownloads>("saved");
  if (!saved) return call.reply_error(saved.message());
  if (!call.raw_payload()) return call.reply_error(downloads::kNotRead);
  const std::string name = downloads::download_name_from_header(call.request().headers);
  auto folder = platform::downloads_dir();
  if (!folder) return call.reply_error(downloads::kNoDownloadsFolder);
  // The local vector owns the bytes for the whole call below, which sees them only through a span.
  const std::vector<std::uint8_t> body = call.take_raw_body();
  auto path = downloads::store_download(*folder, name, body);
  if (!path) return call.reply_error(path.message());
  // A broken state only costs the follow-up actions; the file is saved either way.
  if (auto lock = (*saved)->lock()) (*lock)->paths.insert(*path);
  call.reply_json(nlohmann::json(path->string()));
}

// The follow-ups' common steps: the state, the `path` argument, and a path this run saved.
Result<std::filesystem::path> saved_path_of(const CommandCall& call) {
  auto saved = call.state<SavedDownloads>("saved");
  if (!saved) return saved.error();
  auto path = call.text("path");
  if (!path) return path.error();
  return downloads::find_saved_download(**saved, *path);
}

// The kind is checked on the stored path before the system's handler is called; revealing has no
// such check because it only shows the file.
void desktop_open_saved(CommandCall& call) {
  auto found = saved_path_of(call);
  if (!found) return call.reply_error(found.message());
  if (downloads::never_opened(*found)) return call.reply_error(downloads::kRefusedKind);
  if (!platform::open_with_default_handler(found->string())) return call.reply_error(downloads::kNotOpened);
  call.reply_json(nlohmann::json(nullptr));
}

void desktop_reveal_saved(CommandCall& call) {
  auto found = saved_path_of(call);
  if (!found) return call.reply_error(found.message());
  auto shown = platform::reveal_in_file_manager(*found);
  if (!shown) return call.reply_error(shown.message());
  call.reply_json(nlohmann::json(nullptr));
}

constexpr std::array kRows = {
    CommandRow{"desktop_save_download", CommandKind::Task, &desktop_save_download},
    CommandRow{"desktop_open_saved", CommandKind::AtOnce, &desktop_open_saved},
    CommandRow{"desktop_reveal_saved", CommandKind::AtOnce, &desktop_reveal_saved},
};

}  // namespace

// The span refers to an array with static storage, so it stays valid for the whole run.
std::span<const CommandRow> download_command_rows() { return kRows; }

}  // namespace app_lib
