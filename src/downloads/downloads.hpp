// Saved downloads: the page hands over a file's bytes, the program writes them into the
// user's Downloads folder under a cleaned name that collides with nothing, and remembers the
// path. Only files saved so in this run may then be opened or shown in their folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "base/guarded.hpp"
#include "base/result.hpp"
#include "downloads/download_names.hpp"
#include "downloads/saved_downloads.hpp"
#include "frame/dispatcher.hpp"

namespace app_lib::downloads {

inline constexpr std::size_t kMaxDownloadBytes = 209'715'200;

inline constexpr const char* kNotRead = "The file could not be read.";
inline constexpr const char* kNoDownloadsFolder = "The Downloads folder could not be found.";
inline constexpr const char* kTooLarge = "That file is too large to save.";
inline constexpr const char* kFolderUnreachable = "The Downloads folder could not be reached.";
inline constexpr const char* kNotWritten = "The file could not be written.";
inline constexpr const char* kNotSaved = "That file was not saved by Folvendrix.";
inline constexpr const char* kNoLongerThere = "That file is no longer there.";
inline constexpr const char* kRefusedKind = "This kind of file is not opened from here. Use Show in folder.";
inline constexpr const char* kNotOpened = "The file could not be opened.";

// Writes the bytes as a new file in the folder (made when missing) under the cleaned name or
// its first free numbered variant, and returns the file's full path. A failed write leaves
// no file behind.
Result<std::filesystem::path> store_download(const std::filesystem::path& folder, const std::string& name,
                                             std::span<const std::uint8_t> bytes);

// The saved path that the text names (either separator, repeated separators ignored, case
// kept), if it is still a file.
Result<std::filesystem::path> find_saved_download(Guarded<SavedDownloads>& saved, const std::string& path);

// Whether the file's kind runs code when opened, so it is only ever shown in its folder.
bool never_opened(const std::filesystem::path& path);

}  // namespace app_lib::downloads

namespace app_lib {

// desktop_save_download (task), desktop_open_saved and desktop_reveal_saved (at once).
std::span<const commands::CommandRow> download_command_rows();

}  // namespace app_lib
