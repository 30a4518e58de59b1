#include "platform/file_manager.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/shell.hpp"

namespace app_lib::platform {

namespace {

// Long enough for a file manager that is started on demand, short enough not to leave the
// window frozen when one hangs.
constexpr int kShowItemsTimeoutMs = 5000;

struct GFreeDeleter {
  void operator()(gchar* p) const { g_free(p); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

// The session bus as the session announces it. Never started on demand: a bus started just
// for this would have no file manager on it.
std::string session_bus_address() {
  if (const char* v = std::getenv("DBUS_SESSION_BUS_ADDRESS"); v != nullptr && *v != '\0') return v;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && *run == '/') {
    const std::string socket = std::string(run) + "/bus";
    struct stat st {};
    if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
      GText escaped(g_dbus_address_escape_value(socket.c_str()));
      return std::string("unix:path=") + escaped.get();
    }
  }
  return {};
}

bool show_items(const std::filesystem::path& file) {
  const std::string address = session_bus_address();
  if (address.empty()) return false;
  GError* error = nullptr;
  GText uri(g_filename_to_uri(file.c_str(), nullptr, &error));
  if (!uri) {
    g_clear_error(&error);
    return false;
  }
  // A connection of our own, closed again: nothing about the bus outlives the call.
  GDBusConnection* bus =
      g_dbus_connection_new_for_address_sync(address.c_str(),
                                             GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                             nullptr, nullptr, &error);
  if (bus == nullptr) {
    g_clear_error(&error);
    return false;
  }
  const gchar* uris[] = {uri.get(), nullptr};
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
      g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr, &error);
  const bool shown = reply != nullptr;
  if (reply != nullptr) g_variant_unref(reply);
  g_clear_error(&error);
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return shown;
}

}  // namespace

Result<void> reveal_in_file_manager(const std::filesystem::path& file) {
  if (show_items(file)) return {};
  if (!open_with_default_handler(file.parent_path().string())) return make_error(kFolderNotOpened);
  return {};
}

}  // namespace app_lib::platform
