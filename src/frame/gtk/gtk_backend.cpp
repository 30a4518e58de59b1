// GTK 3 + WebKitGTK back end.
//
// The embedded files are served under the custom scheme "folvendrix" (registered as secure
// and CORS-enabled, so the page is a secure context with its own origin), and commands arrive
// as POSTs to the second scheme "ipc". Every GLib callback gets a heap closure that the loop
// owns; signal handlers are disconnected with the window.
#include "frame/gtk/gtk_backend.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <spdlog/spdlog.h>

#include "frame/app_core.hpp"
#include "frame/gtk/compat.hpp"
#include "frame/gtk/reply_pacer.hpp"
#include "frame/asset_protocol.hpp"
#include "frame/page_bridge.hpp"

namespace app_lib::frame::gtk {

namespace {

constexpr const char* kLabelKey = "folvendrix-window-label";

std::string label_of(WebKitWebView* view) {
  const char* label = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kLabelKey));
  return label ? label : "";
}

// The pixels live in constant data for the life of the program: no copy, no free.
GdkPixbuf* pixbuf_of(const IconImage& icon) {
  if (icon.width == 0 || icon.rgba.size() < std::size_t(icon.width) * icon.height * 4) return nullptr;
  return gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width), int(icon.height),
                                  int(icon.width) * 4, nullptr, nullptr);
}

class GtkWindowImpl final : public WindowImpl {
 public:
  GtkWindowImpl(GtkWidget* window, WebKitWebView* view) : window_(window), view_(view) {}
  ~GtkWindowImpl() override {
    if (window_ != nullptr) {
      g_signal_handlers_disconnect_matched(window_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, core_data_);
      g_signal_handlers_disconnect_matched(view_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, core_data_);
      if (!destroyed_) gtk_widget_destroy(window_);
      g_object_unref(view_);
      g_object_unref(window_);
    }
  }

  void navigate(const std::string& url) override { webkit_web_view_load_uri(view_, url.c_str()); }
  void eval(const std::string& script) override { evaluate_script(view_, script.c_str()); }
  std::string url() const override {
    const char* uri = webkit_web_view_get_uri(view_);
    return uri ? uri : "";
  }
  std::string title() const override {
    const char* t = gtk_window_get_title(GTK_WINDOW(window_));
    return t ? t : "";
  }
  void set_title(const std::string& title) override { gtk_window_set_title(GTK_WINDOW(window_), title.c_str()); }
  void set_icon(const IconImage& icon) override {
    GdkPixbuf* pixbuf = pixbuf_of(icon);
    if (pixbuf == nullptr) return;
    gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
    g_object_unref(pixbuf);
  }
  void set_icons(const IconImage& small, const IconImage& big) override {
    GList* list = nullptr;
    for (const IconImage* icon : {&small, &big})
      if (GdkPixbuf* pixbuf = pixbuf_of(*icon)) list = g_list_append(list, pixbuf);
    if (list == nullptr) return;
    gtk_window_set_icon_list(GTK_WINDOW(window_), list);
    g_list_free_full(list, g_object_unref);
  }
  double scale_factor() const override { return gtk_widget_get_scale_factor(window_); }
  LogicalSize inner_size() const override {
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
    return {double(w), double(h)};
  }
  bool visible() const override { return gtk_widget_get_visible(window_); }
  void show() override { gtk_widget_show_all(window_); }
  void hide() override { gtk_widget_hide(window_); }
  void close() override { gtk_window_close(GTK_WINDOW(window_)); }
  void destroy() override {
    if (!destroyed_) gtk_widget_destroy(window_);
  }
  void* native_handle() const override { return window_; }

  void mark_destroyed() { destroyed_ = true; }
  void set_core_data(void* data) { core_data_ = data; }

 private:
  GtkWidget* window_;
  WebKitWebView* view_;
  void* core_data_ = nullptr;
  bool destroyed_ = false;
};

// A file drag over a window's web view, as the frame sees it.
struct FileDrag {
  GdkDragContext* context = nullptr;  // compared only, never dereferenced after the drag
  bool entered = false;               // the page and handler were told of the paths
  bool dropping = false;
  bool request_pending = false;  // file names asked for, not yet received
  guint leave_source = 0;
  double x = 0, y = 0;
};

// One per window: what its signal handlers need.
struct WindowSignals {
  AppCore* core;
  std::string label;
  GtkWindowImpl* impl = nullptr;
  int last_scale = 1;
  bool drops_enabled = true;
  std::string redirect_into_local;  // a server redirect into our origin, until it loads or fails
  bool main_load_judged = false;    // the guard has seen the main frame's current load
  FileDrag drag;
  // Keys already down when the window took the keyboard focus, until each is released: their
  // presses (the key's auto-repeat) were meant for wherever they began, so the page never sees
  // them. A key held through the close of one window must not answer the next.
  std::vector<std::uint16_t> held_keys;

  ~WindowSignals() {
    if (drag.leave_source != 0) g_source_remove(drag.leave_source);
  }
};

class GtkBackend final : public Backend {
 public:
  explicit GtkBackend(GtkOptions options) : options_(options) {}
  ~GtkBackend() override {
    if (context_) g_object_unref(context_);
  }

  Result<void> start(AppCore& core) override;
  Result<std::unique_ptr<WindowImpl>> create_window(AppCore& core, const WindowConfig& config,
                                                    const std::string& url) override;
  void run_loop(std::function<void()> on_ready) override;
  void wake() override;
  void quit() override;

 private:
  static void on_asset_request(WebKitURISchemeRequest* request, gpointer data);
  static void on_ipc_request(WebKitURISchemeRequest* request, gpointer data);

  GtkOptions options_;
  AppCore* core_ = nullptr;
  std::weak_ptr<AppCore> weak_core_;
  WebKitWebContext* context_ = nullptr;
  bool running_ = false;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// The reply's body as bytes that keep their owner alive until WebKit has sent them.
template <class Owner>
GBytes* bytes_owning(std::unique_ptr<Owner> owner, const void* data, std::size_t size) {
  Owner* held = owner.release();
  return g_bytes_new_with_free_func(
      data, size, [](gpointer p) { delete static_cast<Owner*>(p); }, held);
}

void finish_with(WebKitURISchemeRequest* request, int status, const char* reason, const std::string& type,
                 GBytes* bytes, const Headers& headers) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, guint(status), reason);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) soup_message_headers_append(h, name.c_str(), value.c_str());
  // Once headers are given, a page's fetch sees only these: without the type here it cannot
  // tell raw bytes from JSON.
  soup_message_headers_replace(h, "Content-Type", type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, h);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  pace_reply(webkit_uri_scheme_request_get_web_view(request), stream, g_bytes_get_size(bytes));
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void finish_with_bytes(WebKitURISchemeRequest* request, int status, const char* reason, const std::string& type,
                       std::vector<std::uint8_t> body, const Headers& headers) {
  auto owned = std::make_unique<std::vector<std::uint8_t>>(std::move(body));
  const void* data = owned->data();
  const std::size_t size = owned->size();
  finish_with(request, status, reason, type, bytes_owning(std::move(owned), data, size), headers);
}

Result<void> GtkBackend::start(AppCore& core) {
  core_ = &core;
  weak_core_ = core.weak_from_this();
  // The desktop matches windows to the menu entry named after the identifier: by the window
  // class (both its parts) on X11, by the application id on Wayland. Without this they would
  // follow the executable's name. The toolkit's start sets the class from the name, so the
  // class is set after it.
  const frame::AppConfig& config = core.app().config();
  if (!config.identifier.empty()) g_set_prgname(config.identifier.c_str());
  if (!config.product_name.empty()) g_set_application_name(config.product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return make_error("cannot open the display");
  if (!config.identifier.empty()) gdk_set_program_class(config.identifier.c_str());

  std::string data_dir, cache_dir;
  if (auto dir = core.app().local_data_dir()) {
    data_dir = (*dir / "webview").string();
    cache_dir = (*dir / "webview-cache").string();
  }
  WebKitWebsiteDataManager* manager =
      data_dir.empty() ? webkit_website_data_manager_new_ephemeral()
                       : webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                         "base-cache-directory", cache_dir.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);

  webkit_web_context_register_uri_scheme(context_, kLocalScheme, &GtkBackend::on_asset_request, this, nullptr);
  webkit_web_context_register_uri_scheme(context_, kIpcScheme, &GtkBackend::on_ipc_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  // Secure: the page is a secure context. CORS-enabled: module scripts, workers and fetch work.
  webkit_security_manager_register_uri_scheme_as_secure(security, kLocalScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kLocalScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, kIpcScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kIpcScheme);
  for (const HostCertificate& allowed : options_.host_certificates) {
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(allowed.pem_file.c_str(), &error);
    if (certificate == nullptr) {
      // Pages then meet that host as any other whose certificate is not trusted.
      spdlog::warn("certificate for {} not read: {}", allowed.host, error ? error->message : "");
      g_clear_error(&error);
      continue;
    }
    webkit_web_context_allow_tls_certificate_for_host(context_, certificate, allowed.host.c_str());
    g_object_unref(certificate);
  }
  return {};
}

void GtkBackend::on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<GtkBackend*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // Only this scheme's requests arrive here, so "ours" is the local origin's host.
  if (uri == nullptr || !self->core_->is_local_url(uri)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  // "folvendrix://localhost?x" has an empty path: it is the root page.
  auto served = self->core_->serve_asset(path && *path ? path : "/");
  if (!served) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, served.message().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  std::vector<std::pair<std::string, std::string>> headers;
  if (served->content_security_policy)
    headers.emplace_back("Content-Security-Policy", *served->content_security_policy);
  finish_with_bytes(request, 200, "OK", served->content_type, std::move(served->body), headers);
}

std::string header(SoupMessageHeaders* headers, const char* name) {
  const char* v = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  return v ? v : "";
}

// The declared length of a request body, or 0.
std::size_t body_length(SoupMessageHeaders* headers) {
  const goffset declared = headers ? soup_message_headers_get_content_length(headers) : 0;
  return declared > 0 ? std::size_t(declared) : 0;
}

// Read straight into one buffer of the declared size when there is one, so a large upload is
// held once rather than copied as a buffer grows.
std::vector<std::uint8_t> read_body(WebKitURISchemeRequest* request, SoupMessageHeaders* headers) {
  constexpr std::size_t kLargestReserve = std::size_t(1) << 31;
  std::vector<std::uint8_t> body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) return body;
  const std::size_t expected = body_length(headers);
  body.resize(std::min(expected, kLargestReserve));
  std::size_t filled = 0;
  for (;;) {
    if (filled == body.size()) {
      // Past the expected end: probe for more in small steps before growing.
      std::uint8_t probe[64 * 1024];
      const gssize n = g_input_stream_read(stream, probe, sizeof probe, nullptr, nullptr);
      if (n <= 0) break;
      body.insert(body.end(), probe, probe + n);
      filled += std::size_t(n);
      continue;
    }
    const gssize n = g_input_stream_read(stream, body.data() + filled, body.size() - filled, nullptr, nullptr);
    if (n <= 0) break;
    filled += std::size_t(n);
  }
  body.resize(filled);
  g_object_unref(stream);
  return body;
}

void GtkBackend::on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<GtkBackend*>(data);
  AppCore& core = *self->core_;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const std::string method =
      webkit_uri_scheme_request_get_http_method(request) ? webkit_uri_scheme_request_get_http_method(request) : "";
  const std::string origin_header = header(headers, "Origin");
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);

  std::vector<std::pair<std::string, std::string>> cors = {
      {"Access-Control-Allow-Origin", origin_header.empty() ? "null" : origin_header},
      {"Access-Control-Allow-Headers", "*"},
      {"Access-Control-Allow-Methods", "POST"},
      {"Access-Control-Expose-Headers", "*"},
      {"Vary", "Origin"},
  };
  if (method == "OPTIONS") {
    finish_with_bytes(request, 204, "No Content", "text/plain", {}, cors);
    return;
  }

  InvokeRequest call;
  const char* path = webkit_uri_scheme_request_get_path(request);
  call.command = percent_decode(path && *path == '/' ? path + 1 : (path ? path : ""));
  call.window_label = view ? label_of(view) : "";
  call.webview_label = call.window_label;
  const std::string page = view && webkit_web_view_get_uri(view) ? webkit_web_view_get_uri(view) : "";
  // Both the calling document (Origin, which a page cannot forge) and the web view's page
  // must be ours: a foreign frame inside our window is still foreign.
  const bool local = method == "POST" && core.is_local_url(origin_header) && core.is_local_url(page);
  call.origin = local ? Origin::local() : Origin::remote(origin_header.empty() ? page : origin_header);
  call.content_type = header(headers, "Content-Type");
  if (headers) {
    SoupMessageHeadersIter it;
    soup_message_headers_iter_init(&it, headers);
    const char *name = nullptr, *value = nullptr;
    while (soup_message_headers_iter_next(&it, &name, &value)) {
      std::string n(name);
      for (char& c : n) c = char(g_ascii_tolower(c));
      call.headers[n] = value;
    }
  }
  if (method == "POST") call.body = read_body(request, headers);

  g_object_ref(request);
  std::weak_ptr<AppCore> weak = self->weak_core_;
  auto finish = [request, cors](InvokeResponse response) {
    Headers headers = cors;
    if (!response.validator.empty()) headers.emplace_back("ETag", "\"" + response.validator + "\"");
    switch (response.kind) {
      case InvokeResponse::Kind::Json:
        if (response.shared_text) {
          // A cached body goes out as it is kept, without a copy.
          auto owner = std::make_unique<std::shared_ptr<const std::string>>(std::move(response.shared_text));
          const std::string& text = **owner;
          finish_with(request, 200, "OK", "application/json", bytes_owning(std::move(owner), text.data(), text.size()),
                      headers);
        } else {
          auto owner = std::make_unique<std::string>(std::move(response.text));
          const void* data = owner->data();
          const std::size_t size = owner->size();
          finish_with(request, 200, "OK", "application/json", bytes_owning(std::move(owner), data, size), headers);
        }
        break;
      case InvokeResponse::Kind::NotModified:
        finish_with_bytes(request, 304, "Not Modified", "application/json", {}, headers);
        break;
      case InvokeResponse::Kind::Raw:
        finish_with_bytes(request, 200, "OK", "application/octet-stream", std::move(response.bytes), cors);
        break;
      case InvokeResponse::Kind::Error: {
        const std::string text =
            nlohmann::json(response.text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        finish_with_bytes(request, 400, "Bad Request", "application/json",
                          std::vector<std::uint8_t>(text.begin(), text.end()), cors);
        break;
      }
    }
    g_object_unref(request);
  };
  core.handle_invoke(std::move(call), [weak, finish](InvokeResponse response) {
    auto core = weak.lock();
    if (!core) return;
    if (core->is_main_thread()) {
      finish(std::move(response));
      return;
    }
    // WebKit objects belong to the main thread; if the loop is gone the request is too.
    core->post([finish, response = std::move(response)]() mutable { finish(std::move(response)); });
  });
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* s = static_cast<WindowSignals*>(data);
  // TRUE keeps the window: its page was asked and closes it once answered.
  return s->core->close_requested(s->label) ? FALSE : TRUE;
}

// A page whose web process ended has no subscriptions left, so it holds no close either.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data) {
  static_cast<WindowSignals*>(data)->core->page_committed(label_of(view));
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* s = static_cast<WindowSignals*>(data);
  if (s->impl) s->impl->mark_destroyed();
  s->core->window_destroyed(s->label);
}

void on_scale(GObject* object, GParamSpec*, gpointer data) {
  auto* s = static_cast<WindowSignals*>(data);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(object));
  if (scale == s->last_scale) return;
  s->last_scale = scale;
  WindowEvent event{WindowEvent::Kind::ScaleFactorChanged};
  event.scale_factor = scale;
  s->core->window_event(s->label, event);
}

gboolean on_focus(GtkWidget* widget, GdkEventFocus* focus, gpointer data) {
  auto* s = static_cast<WindowSignals*>(data);
  if (focus->in != 0) s->held_keys = keys_held_down(gtk_widget_get_display(widget));
  WindowEvent event{WindowEvent::Kind::Focused};
  event.focused = focus->in != 0;
  s->core->window_event(s->label, event);
  return FALSE;
}

// Runs before the window hands the key to its web view: TRUE keeps it from the page.
gboolean on_key(GtkWidget*, GdkEventKey* key, gpointer data) {
  auto* s = static_cast<WindowSignals*>(data);
  auto held = std::find(s->held_keys.begin(), s->held_keys.end(), key->hardware_keycode);
  if (held == s->held_keys.end()) return FALSE;
  if (key->type == GDK_KEY_PRESS) return TRUE;
  s->held_keys.erase(held);  // released: its next press is a new one
  return FALSE;
}

// WebKitGTK asks about a frame's navigation exactly as about the main frame's (no frame name,
// no main-frame flag), so a frame's document is told apart only by its response, which says
// whether it is the main frame's. The schemes a frame of ours loads (http and https for the
// payment pages, data and blob for generated documents) are therefore judged when their
// response arrives, and only for the main frame; they never reach the guard as a frame's. The
// other schemes have no response to wait for and are judged before they start.
bool judged_at_response(std::string_view uri) {
  for (std::string_view scheme : {"http:", "https:", "data:", "blob:"})
    if (uri.substr(0, scheme.size()) == scheme) return true;
  return false;
}

// A srcdoc document only ever fills a frame.
bool is_srcdoc(std::string_view uri) { return uri == "about:srcdoc"; }

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* s = static_cast<WindowSignals*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    WebKitURIRequest* req = webkit_response_policy_decision_get_request(response);
    const char* uri = req ? webkit_uri_request_get_uri(req) : nullptr;
    if (uri == nullptr || !judged_at_response(uri)) return FALSE;
    s->main_load_judged = true;
    if (!s->core->allow_navigation(label_of(view), uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  // A request for a new window is no navigation of this view: the frame's default (no window).
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* req = webkit_navigation_action_get_request(action);
  const char* uri = req ? webkit_uri_request_get_uri(req) : nullptr;
  if (uri == nullptr || judged_at_response(uri) || is_srcdoc(uri)) return FALSE;
  if (!s->core->allow_navigation(label_of(view), uri)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (webkit_navigation_action_is_redirect(action) && s->core->is_local_url(uri)) s->redirect_into_local = uri;
  return FALSE;
}

// WebKit refuses an http(s) redirect into a custom scheme, which is how a sign-in page sends
// the user back to our own page. A redirect to our origin that failed so is followed as the
// plain navigation it stands for, instead of showing WebKit's error page.
gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error, gpointer data) {
  auto* s = static_cast<WindowSignals*>(data);
  if (uri == nullptr) return FALSE;
  if (!s->redirect_into_local.empty() && s->redirect_into_local == uri) {
    s->redirect_into_local.clear();
    // Not from inside the failure: a load started here is cancelled with the failed one.
    if (auto window = s->core->get_window(label_of(view)))
      s->core->post([window = *window, target = std::string(uri)] { window.navigate(target); });
    return TRUE;
  }
  // A main-frame load judged at its response failed before it had one (no such host, nothing
  // listening): the guard judges it now, and where the guard sends it elsewhere no error page
  // takes our page's place. A load that was merely replaced or stopped is nobody's to judge.
  const bool provisional = event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED;
  const bool abandoned =
      error != nullptr && (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                           error->domain == WEBKIT_POLICY_ERROR);
  if (!provisional || abandoned || s->main_load_judged || !judged_at_response(uri)) return FALSE;
  s->main_load_judged = true;
  return s->core->allow_navigation(label_of(view), uri) ? FALSE : TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* s = static_cast<WindowSignals*>(data);
  if (event == WEBKIT_LOAD_STARTED) s->main_load_judged = false;  // a new main-frame load, not judged yet
  if (event == WEBKIT_LOAD_COMMITTED) s->core->page_committed(label_of(view));
}

// A page of ours is no browser: the menu offers only what fits where the click landed, and
// nothing (TRUE: no menu) elsewhere.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
  return fit_context_menu(menu, menu_place(hit)) ? FALSE : TRUE;
}

// --- file drops: the frame takes them from the web view, so WebKit never opens a dropped
// file as a page, and reports enter, over, leave and drop with the files' paths.

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_files(GtkWidget* view, GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context) == view) return false;  // a drag inside the page
  for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list_atom()) return true;
  return false;
}

void report_drag(WindowSignals* s, WindowEvent::Kind kind, std::vector<std::string> paths = {}) {
  WindowEvent event{kind};
  event.paths = std::move(paths);
  event.x = s->drag.x;
  event.y = s->drag.y;
  s->core->window_event(s->label, event);
}

void request_files(GtkWidget* view, WindowSignals* s, guint time) {
  s->drag.request_pending = true;
  gtk_drag_get_data(view, s->drag.context, uri_list_atom(), time);
}

gboolean on_drag_motion(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* s = static_cast<WindowSignals*>(data);
  if (!s->drops_enabled || !offers_files(view, context)) return FALSE;
  if (s->drag.leave_source != 0) {
    g_source_remove(s->drag.leave_source);
    s->drag.leave_source = 0;
  }
  const bool new_drag = s->drag.context != context;
  if (new_drag) s->drag = FileDrag{context};
  s->drag.x = x;
  s->drag.y = y;
  if (new_drag) {
    request_files(view, s, time);
  } else if (s->drag.entered) {
    report_drag(s, WindowEvent::Kind::DragOver);
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void on_drag_leave(GtkWidget* view, GdkDragContext* context, guint, gpointer data) {
  auto* s = static_cast<WindowSignals*>(data);
  if (s->drag.context != context) return;
  g_signal_stop_emission_by_name(view, "drag-leave");
  // GTK sends a leave just before every drop; only a leave that no drop follows is one.
  if (s->drag.leave_source != 0) g_source_remove(s->drag.leave_source);
  s->drag.leave_source = g_idle_add(
      [](gpointer data) -> gboolean {
        auto* s = static_cast<WindowSignals*>(data);
        s->drag.leave_source = 0;
        if (s->drag.dropping) return G_SOURCE_REMOVE;
        const bool entered = s->drag.entered;
        s->drag = FileDrag{};
        if (entered) report_drag(s, WindowEvent::Kind::DragLeave);
        return G_SOURCE_REMOVE;
      },
      s);
}

gboolean on_drag_drop(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* s = static_cast<WindowSignals*>(data);
  if (s->drag.context != context) return FALSE;
  s->drag.dropping = true;
  s->drag.x = x;
  s->drag.y = y;
  if (!s->drag.request_pending) request_files(view, s, time);
  return TRUE;
}

void on_drag_data(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint time,
                  gpointer data) {
  auto* s = static_cast<WindowSignals*>(data);
  if (s->drag.context != context) return;
  g_signal_stop_emission_by_name(view, "drag-data-received");
  s->drag.request_pending = false;
  std::vector<std::string> paths;
  if (gchar** uris = gtk_selection_data_get_uris(selection)) {
    for (gchar** u = uris; *u != nullptr; ++u) {
      if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
        paths.emplace_back(path);
        g_free(path);
      }
    }
    g_strfreev(uris);
  }
  if (!s->drag.entered) {
    s->drag.entered = true;
    report_drag(s, WindowEvent::Kind::DragEnter, paths);
  }
  if (s->drag.dropping) {
    if (s->drag.leave_source != 0) g_source_remove(s->drag.leave_source);
    s->drag = FileDrag{};
    gtk_drag_finish(context, !paths.empty(), FALSE, time);
    report_drag(s, WindowEvent::Kind::DragDrop, std::move(paths));
  }
}

Result<std::unique_ptr<WindowImpl>> GtkBackend::create_window(AppCore& core, const WindowConfig& config,
                                                              const std::string& url) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(window);
  gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), int(config.inner_size.width), int(config.inner_size.height));
  GdkGeometry geometry{};
  int hints = 0;
  if (config.min_inner_size) {
    geometry.min_width = int(config.min_inner_size->width);
    geometry.min_height = int(config.min_inner_size->height);
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_inner_size) {
    geometry.max_width = int(config.max_inner_size->width);
    geometry.max_height = int(config.max_inner_size->height);
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints) gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GdkWindowHints(hints));
  gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), config.decorations);
  gtk_window_set_deletable(GTK_WINDOW(window), config.closable);
  gtk_window_set_keep_above(GTK_WINDOW(window), config.always_on_top);
  gtk_window_set_keep_below(GTK_WINDOW(window), config.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), config.skip_taskbar);
  gtk_window_set_accept_focus(GTK_WINDOW(window), config.focusable);
  gtk_window_set_focus_on_map(GTK_WINDOW(window), config.focus);
  if (config.center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  if (config.x && config.y) gtk_window_move(GTK_WINDOW(window), int(*config.x), int(*config.y));
  if (config.visible_on_all_workspaces) gtk_window_stick(GTK_WINDOW(window));
  if (config.maximized) gtk_window_maximize(GTK_WINDOW(window));
  if (config.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window));

  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context_));
  g_object_ref_sink(view);  // outlives the window's destroy, for the handler cleanup
  g_object_set_data_full(G_OBJECT(view), kLabelKey, g_strdup(config.label.c_str()), g_free);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, !config.javascript_disabled);
  webkit_settings_set_enable_developer_extras(settings, config.devtools.value_or(options_.devtools));
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, options_.console_to_stdout);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, hardware_acceleration(options_.gpu_policy));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  {
    const std::string source = page_bridge_script(core.local_origins());
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
    webkit_user_script_unref(script);
  }

  auto impl = std::make_unique<GtkWindowImpl>(window, view);
  auto* signals = new WindowSignals{&core, config.label, impl.get(), gtk_widget_get_scale_factor(window)};
  signals->drops_enabled = config.drag_drop_enabled;
  impl->set_core_data(signals);
  auto free_signals = [](gpointer data, GClosure*) { delete static_cast<WindowSignals*>(data); };
  g_signal_connect_data(window, "delete-event", G_CALLBACK(on_delete), signals, nullptr, GConnectFlags(0));
  g_signal_connect_data(window, "notify::scale-factor", G_CALLBACK(on_scale), signals, nullptr, GConnectFlags(0));
  g_signal_connect_data(window, "focus-in-event", G_CALLBACK(on_focus), signals, nullptr, GConnectFlags(0));
  g_signal_connect_data(window, "focus-out-event", G_CALLBACK(on_focus), signals, nullptr, GConnectFlags(0));
  g_signal_connect_data(window, "key-press-event", G_CALLBACK(on_key), signals, nullptr, GConnectFlags(0));
  g_signal_connect_data(window, "key-release-event", G_CALLBACK(on_key), signals, nullptr, GConnectFlags(0));
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_decide_policy), signals, nullptr, GConnectFlags(0));
  g_signal_connect_data(view, "load-changed", G_CALLBACK(on_load_changed), signals, nullptr, GConnectFlags(0));
  g_signal_connect_data(view, "load-failed", G_CALLBACK(on_load_failed), signals, nullptr, GConnectFlags(0));
  g_signal_connect_data(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), signals, nullptr,
                        GConnectFlags(0));
  g_signal_connect_data(view, "context-menu", G_CALLBACK(on_context_menu), signals, nullptr, GConnectFlags(0));
  g_signal_connect_data(view, "drag-motion", G_CALLBACK(on_drag_motion), signals, nullptr, GConnectFlags(0));
  g_signal_connect_data(view, "drag-leave", G_CALLBACK(on_drag_leave), signals, nullptr, GConnectFlags(0));
  g_signal_connect_data(view, "drag-drop", G_CALLBACK(on_drag_drop), signals, nullptr, GConnectFlags(0));
  g_signal_connect_data(view, "drag-data-received", G_CALLBACK(on_drag_data), signals, nullptr, GConnectFlags(0));
  // The destroy handler owns the closure: it is the last signal a window sends.
  g_signal_connect_data(window, "destroy", G_CALLBACK(on_destroy), signals, free_signals, GConnectFlags(0));

  webkit_web_view_load_uri(view, url.c_str());
  if (config.visible) {
    gtk_widget_show_all(window);
    if (config.focus) gtk_window_present(GTK_WINDOW(window));
  }
  return std::unique_ptr<WindowImpl>(std::move(impl));
}

void GtkBackend::run_loop(std::function<void()> on_ready) {
  auto* ready = new std::function<void()>(std::move(on_ready));
  g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      ready, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  running_ = true;
  gtk_main();
  running_ = false;
}

void GtkBackend::wake() {
  auto* weak = new std::weak_ptr<AppCore>(weak_core_);
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        if (auto core = static_cast<std::weak_ptr<AppCore>*>(data)->lock()) core->drain_main_queue();
        return G_SOURCE_REMOVE;
      },
      weak, [](gpointer data) { delete static_cast<std::weak_ptr<AppCore>*>(data); });
}

void GtkBackend::quit() {
  if (running_) gtk_main_quit();
}

}  // namespace

std::unique_ptr<Backend> make_backend(GtkOptions options) { return std::make_unique<GtkBackend>(options); }

}  // namespace app_lib::frame::gtk
