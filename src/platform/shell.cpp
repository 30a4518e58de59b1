// The default handler through GIO: it reads the same desktop entries and mimeapps.list that
// the desktop's own "open" reads, says plainly when nothing handles a kind of address (which
// xdg-open only tells through an exit status that arrives after the browser has started), and
// starts the program detached, so no child is left for us to reap.
#include "platform/shell.hpp"

#include <gio/gio.h>

#include <memory>

namespace app_lib::platform {

namespace {

constexpr const char* kNotStarted = "The default handler could not be started";

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
void free_chars(char* p) { g_free(p); }
void free_error(GError* e) { g_error_free(e); }
using Chars = std::unique_ptr<char, Deleter<char, free_chars>>;
using ErrorPtr = std::unique_ptr<GError, Deleter<GError, free_error>>;

// A target with a scheme is an address as it stands; anything else is a file path, made
// absolute against the working folder and written as a file URI.
Chars uri_for(const std::string& target) {
  if (!g_path_is_absolute(target.c_str())) {
    if (Chars scheme{g_uri_parse_scheme(target.c_str())}) return Chars{g_strdup(target.c_str())};
  }
  GFile* file = g_file_new_for_path(target.c_str());
  Chars uri{g_file_get_uri(file)};
  g_object_unref(file);
  return uri;
}

}  // namespace

Result<void> open_with_default_handler(const std::string& target) {
  if (target.empty() || target.find('\0') != std::string::npos) return make_error(kNotStarted);
  Chars uri = uri_for(target);
  if (!uri) return make_error(kNotStarted);
  GError* raw_error = nullptr;
  const gboolean launched = g_app_info_launch_default_for_uri(uri.get(), nullptr, &raw_error);
  ErrorPtr error{raw_error};
  if (!launched) return make_error(kNotStarted);
  return {};
}

Result<void> open_in_browser(const std::string& target) {
  if (!open_with_default_handler(target)) return make_error(kBrowserNotOpenedMessage);
  return {};
}

}  // namespace app_lib::platform
