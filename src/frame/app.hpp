// The application frame as program code sees it: the builder that assembles the program,
// the application handle that commands and services receive, and windows by label.
#pragma once

#include <any>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/guarded.hpp"
#include "base/result.hpp"
#include "frame/config.hpp"
#include "frame/invoke.hpp"

namespace app_lib::frame {

class AppCore;
class Backend;
class Runtime;
struct WindowEntry;

// A window by label. Cheap to copy; a closed window's handle stays valid and does nothing.
// Operations called off the main thread are posted to it.
class Window {
 public:
  const std::string& label() const;
  bool alive() const;

  // Main thread only: these read the live window.
  std::string title() const;
  std::string url() const;
  double scale_factor() const;
  LogicalSize inner_size() const;
  bool visible() const;
  void* native_handle() const;

  void set_title(std::string title) const;
  void navigate(std::string url) const;
  void eval(std::string script) const;
  void set_icon(IconImage icon) const;
  void set_icons(IconImage small, IconImage big) const;
  void show() const;
  void hide() const;
  // As the user's close: a page that listens for the close request is asked instead.
  void close() const;
  // The close the page asked for once it has answered the question: it is not asked again.
  void close_confirmed() const;
  void destroy() const;

 private:
  friend class AppCore;
  explicit Window(std::shared_ptr<WindowEntry> entry) : entry_(std::move(entry)) {}
  std::shared_ptr<WindowEntry> entry_;
};

struct WindowEvent {
  enum class Kind {
    ScaleFactorChanged,
    CloseRequested,
    Destroyed,
    Focused,
    DragEnter,
    DragOver,
    DragLeave,
    DragDrop,
  };
  Kind kind;
  double scale_factor = 1.0;       // ScaleFactorChanged
  std::vector<std::string> paths;  // DragEnter, DragDrop
  double x = 0, y = 0;             // drag position, logical pixels
  bool focused = false;            // Focused
};

class App;

struct Plugin {
  std::string name;
  // Asked before a web view navigates; false cancels the navigation. Runs on the main thread
  // inside the back end's notification, so it must not touch windows itself: post instead.
  std::function<bool(const App&, const Window&, const std::string& url)> on_navigation;
};

struct Invoke;
using InvokeHandler = std::function<bool(Invoke&)>;  // false: no command of that name
using WindowEventHandler = std::function<void(const App&, const Window&, const WindowEvent&)>;
using SetupHook = std::function<Result<void>(App&)>;

// The application handle. Cheap to copy; every copy reaches the same program.
class App {
 public:
  explicit App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

  const AppConfig& config() const;
  const PackageInfo& package() const;
  const CommandAuthority& authority() const;
  const EmbeddedFileTable& assets() const;
  std::optional<IconImage> default_window_icon() const;

  // The origin the frame serves the embedded files under ("folvendrix://localhost").
  std::string local_origin() const;

  std::optional<Window> get_window(std::string_view label) const;
  std::vector<Window> windows() const;
  // Main thread only. The label must be new.
  Result<Window> create_window(const WindowConfig& config) const;

  // Adds a state the commands reach by its type. False if one of that type exists already.
  template <class T>
  bool manage(T value) const {
    return manage_any(std::type_index(typeid(T)), std::make_shared<Guarded<T>>(std::move(value)));
  }
  // The state of that type, or nullptr when it was never managed.
  template <class T>
  std::shared_ptr<Guarded<T>> state() const {
    return std::static_pointer_cast<Guarded<T>>(state_any(std::type_index(typeid(T))));
  }

  // Posts work to the main thread; false once the loop has ended (the work never runs).
  bool run_on_main_thread(std::function<void()> task) const;
  bool is_main_thread() const;
  Runtime& runtime() const;

  // Events to the pages of every window (emit) or of one (emit_to); only pages served
  // from the embedded files receive them.
  void emit(std::string_view event, const nlohmann::json& payload) const;
  void emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload) const;
  // The same, for payloads whose members keep the order they were written in.
  void emit_ordered(std::string_view event, const nlohmann::ordered_json& payload) const;

  // The application's local data folder, created when missing.
  Result<std::filesystem::path> local_data_dir() const;

  // Ends the event loop; run() then returns.
  void exit() const;
  // Starts this program again with the arguments it was started with, in place of this
  // process. Returns only when that is impossible; then the process ends with exit code 1.
  [[noreturn]] void restart() const;

  const std::shared_ptr<AppCore>& core() const { return core_; }

 private:
  bool manage_any(std::type_index type, std::shared_ptr<void> state) const;
  std::shared_ptr<void> state_any(std::type_index type) const;
  std::shared_ptr<AppCore> core_;
};

struct Invoke {
  App app;
  Window window;
  InvokeRequest request;
  Responder responder;
};

class Builder {
 public:
  Builder();
  ~Builder();
  Builder(Builder&&) noexcept;

  Builder& plugin(Plugin plugin);
  template <class T>
  Builder& manage(T value) {
    states_.emplace_back(std::type_index(typeid(T)), std::make_shared<Guarded<T>>(std::move(value)));
    return *this;
  }
  Builder& invoke_handler(InvokeHandler handler);
  Builder& on_window_event(WindowEventHandler handler);
  Builder& setup(SetupHook hook);

  const std::vector<Plugin>& plugins() const { return plugins_; }

  // Builds the application from the context and runs its loop on the calling thread, which
  // becomes the main thread. Returns when the loop ends; an error if the application could
  // not be built. Failing to create the configured windows ends the process.
  Result<void> run(AppContext context, std::unique_ptr<Backend> backend);

 private:
  std::vector<Plugin> plugins_;
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> states_;
  InvokeHandler invoke_handler_;
  std::vector<WindowEventHandler> window_event_handlers_;
  SetupHook setup_;
};

}  // namespace app_lib::frame
