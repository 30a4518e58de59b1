// The frame's inside: what the application handle points at and what back ends call into.
// Program code uses App; only back ends and the frame itself use AppCore directly.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <typeindex>
#include <vector>

#include "frame/app.hpp"
#include "frame/asset_protocol.hpp"
#include "frame/backend.hpp"
#include "frame/main_queue.hpp"
#include "frame/runtime.hpp"

namespace app_lib::frame {

inline constexpr const char* kLocalScheme = "folvendrix";
inline constexpr const char* kLocalOrigin = "folvendrix://localhost";
inline constexpr const char* kIpcScheme = "ipc";
// Sent to a page that listens for it in place of closing its window; the page closes the
// window itself once it is ready to (Window::close_confirmed).
inline constexpr const char* kCloseRequestedEvent = "folvendrix://close-requested";

struct WindowEntry {
  std::string label;
  std::unique_ptr<WindowImpl> impl;  // reset once the window is gone
  std::weak_ptr<AppCore> core;
  // Events the current page subscribed to, by listener id; a new page starts with none.
  std::mutex listeners_mutex;
  std::map<std::uint32_t, std::string> listeners;
  bool close_confirmed = false;  // main thread: the next close request skips the page
};

class AppCore : public std::enable_shared_from_this<AppCore> {
 public:
  AppCore(AppContext context, std::unique_ptr<Backend> backend, std::vector<Plugin> plugins,
          InvokeHandler invoke_handler, std::vector<WindowEventHandler> window_event_handlers);
  ~AppCore();

  App app() { return App(shared_from_this()); }
  const AppContext& context() const { return context_; }
  Backend& backend() { return *backend_; }

  // --- for the application handle
  std::optional<Window> get_window(std::string_view label) const;
  std::vector<Window> windows() const;
  Result<Window> create_window(const WindowConfig& config);
  bool manage(std::type_index type, std::shared_ptr<void> state);
  std::shared_ptr<void> state(std::type_index type) const;
  bool post(std::function<void()> task) { return queue_.post(std::move(task)); }
  bool is_main_thread() const { return std::this_thread::get_id() == main_thread_; }
  Runtime& runtime() { return *runtime_; }
  // Delivers to the pages (of one window, or of all) that listen to the event.
  void emit_to(const Window* only, std::string_view event, const nlohmann::ordered_json& payload);
  std::uint32_t listen(const Window& window, const std::string& event);
  void unlisten(const Window& window, const std::string& event, std::uint32_t id);

  // --- for back ends (main thread)
  // The embedded file for a request path under the local origin.
  Result<AssetResponse> serve_asset(std::string_view path) const;
  // One command call; sink receives the single answer (possibly from another thread).
  void handle_invoke(InvokeRequest request, Responder::Sink sink);
  bool allow_navigation(const std::string& label, const std::string& url);
  void window_event(const std::string& label, const WindowEvent& event);
  // A close request from the user or the program: true when the close goes on (the handlers
  // have seen it), false when the page was asked instead.
  bool close_requested(const std::string& label);
  // Whether the window's current page listens to the event.
  bool listens(const std::string& label, std::string_view event) const;
  void window_destroyed(const std::string& label);
  // A web view committed a new document: its page's subscriptions are gone.
  void page_committed(const std::string& label);
  void drain_main_queue() { queue_.drain(); }
  // Whether a page at this URL counts as served from the embedded files.
  bool is_local_url(std::string_view url) const;
  // The origins whose pages count as ours ("folvendrix://localhost", and the development server).
  std::vector<std::string> local_origins() const;
  // The policy every served page gets before its script hashes are added.
  const std::string& content_security_policy() const;

  // --- run
  void set_main_thread() { main_thread_ = std::this_thread::get_id(); }
  void start_runtime();
  void finish();  // after the loop: close the queue, stop the runtime, drop the windows

 private:
  AppContext context_;
  std::unique_ptr<Backend> backend_;
  std::vector<Plugin> plugins_;
  InvokeHandler invoke_handler_;
  std::vector<WindowEventHandler> window_event_handlers_;

  MainQueue queue_;
  std::unique_ptr<Runtime> runtime_;
  std::thread::id main_thread_;

  std::atomic<std::uint32_t> next_listener_{1};

  mutable std::mutex states_mutex_;
  std::map<std::type_index, std::shared_ptr<void>> states_;

  mutable std::mutex windows_mutex_;
  std::map<std::string, std::shared_ptr<WindowEntry>, std::less<>> windows_;
};

// The URL a window's configured page resolves to.
std::string window_start_url(const AppConfig& config, const WindowConfig& window);

}  // namespace app_lib::frame
