#include "platform/known_folders.hpp"

#include <cstdlib>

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

}  // namespace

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
