#include "platform/known_folders.hpp"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace app_lib::platform {

namespace {

const char* env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

Result<std::filesystem::path> home() {
  if (const char* h = env("HOME")) return std::filesystem::path(h);
  return make_error("The home folder is unknown (HOME is not set)");
}

// The value of one NAME="..." line of user-dirs.dirs, with the shell's backslash escapes
// undone; nothing for a line of another name or of a form the file's writer never makes.
std::optional<std::string> user_dir_value(const std::string& line, const std::string& name) {
  std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line.compare(i, name.size(), name) != 0) return std::nullopt;
  i = line.find_first_not_of(" \t", i + name.size());
  if (i == std::string::npos || line[i] != '=') return std::nullopt;
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line[i] != '"') return std::nullopt;
  std::string value;
  for (++i; i < line.size(); ++i) {
    if (line[i] == '"') return value;
    if (line[i] == '\\' && i + 1 < line.size()) ++i;
    value += line[i];
  }
  return std::nullopt;  // no closing quote
}

// XDG_DOWNLOAD_DIR as a path, when the file sets it to "$HOME", "$HOME/..." or an absolute path.
std::optional<std::filesystem::path> configured_downloads(const std::filesystem::path& home) {
  std::filesystem::path config = home / ".config";
  if (const char* v = env("XDG_CONFIG_HOME")) {
    std::filesystem::path p(v);
    if (p.is_absolute()) config = p;
  }
  std::ifstream file(config / "user-dirs.dirs");
  std::optional<std::filesystem::path> found;
  std::string line;
  while (std::getline(file, line)) {
    auto value = user_dir_value(line, "XDG_DOWNLOAD_DIR");
    if (!value) continue;
    // Later lines win, as when the shell reads the file.
    if (*value == "$HOME") {
      found = home;
    } else if (value->starts_with("$HOME/")) {
      found = home / value->substr(6);
    } else if (value->starts_with("/")) {
      found = std::filesystem::path(*value);
    }
  }
  return found;
}

}  // namespace

Result<std::filesystem::path> downloads_dir() {
  auto h = home();
  if (!h) return h.error();
  if (auto configured = configured_downloads(*h)) return *configured;
  return *h / "Downloads";
}

Result<std::filesystem::path> local_app_data() {
  if (const char* v = env("LOCALAPPDATA")) {
    std::filesystem::path p(v);
    if (p.is_absolute()) return p;
  }
  if (const char* v = env("XDG_DATA_HOME")) {
    std::filesystem::path p(v);
    if (p.is_absolute()) return p;
  }
  auto h = home();
  if (!h) return h.error();
  return *h / ".local" / "share";
}

}  // namespace app_lib::platform
