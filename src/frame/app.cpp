// Bookkeeping shared by every back end: windows by label, managed states, the access check
// in front of the command handler, events to pages, and the run sequence.
#include "frame/app.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <unistd.h>
#include <utility>

#include <spdlog/spdlog.h>

#include "frame/app_core.hpp"
#include "frame/builtin_commands.hpp"
#include "frame/page_bridge.hpp"
#include "platform/known_folders.hpp"

namespace app_lib::frame {

namespace {

// Runs f at once on the main thread and otherwise posts it there. The entry's impl is tested when
// f is about to run, not when it is posted, because the window may be destroyed while the task
// waits. A window without an impl, or a core that is gone, makes the call a silent no-op.
template <class F>
void with_impl(const std::shared_ptr<WindowEntry>& entry, F&& f) {
  auto core = entry->core.lock();
  if (!core) return;
  if (core->is_main_thread()) {
    if (entry->impl) f(*entry->impl);
    return;
  }
  // The task owns the entry and its own f, so a caller's lambda must hold its strings and images
  // by value: the caller has usually returned before it runs.
  core->post([entry, f = std::forward<F>(f)]() mutable {
    if (entry->impl) f(*entry->impl);
  });
}

// Reads do not wait for the main thread. Off it, or without a live window, the caller gets the
// fallback at once, so a scale factor of 1.0 may mean "not readable here" rather than a measured
// value.
template <class T, class F>
T read_impl(const std::shared_ptr<WindowEntry>& entry, T fallback, F&& f) {
  auto core = entry->core.lock();
  if (!core || !core->is_main_thread() || !entry->impl) return fallback;
  return f(*entry->impl);
}

}  // namespace

// ---------------------------------------------------------------- Window

const std::string& Window::label() const { return entry_->label; }
// Also false while create_window is still waiting for the back end, since the entry is registered
// before it has an impl.
bool Window::alive() const { return entry_->impl != nullptr; }
std::string Window::title() const {
  return read_impl(entry_, std::string(), [](WindowImpl& w) { return w.title(); });
}
// The empty fallback matters to the callers: is_local_url rejects it, so a page whose address
// cannot be read counts as foreign.
std::string Window::url() const {
  return read_impl(entry_, std::string(), [](WindowImpl& w) { return w.url(); });
}
double Window::scale_factor() const {
  return read_impl(entry_, 1.0, [](WindowImpl& w) { return w.scale_factor(); });
}
LogicalSize Window::inner_size() const {
  return read_impl(entry_, LogicalSize{}, [](WindowImpl& w) { return w.inner_size(); });
}
bool Window::visible() const {
  return read_impl(entry_, false, [](WindowImpl& w) { return w.visible(); });
}
void* Window::native_handle() const {
  return read_impl(entry_, static_cast<void*>(nullptr), [](WindowImpl& w) { return w.native_handle(); });
}
void Window::set_title(std::string title) const {
  with_impl(entry_, [title = std::move(title)](WindowImpl& w) { w.set_title(title); });
}
void Window::navigate(std::string url) const {
  with_impl(entry_, [url = std::move(url)](WindowImpl& w) { w.navigate(url); });
}
void Window::eval(std::string script) const {
  with_impl(entry_, [script = std::move(script)](WindowImpl& w) { w.eval(script); });
}
void Window::set_icon(IconImage icon) const {
  with_impl(entry_, [icon](WindowImpl& w) { w.set_icon(icon); });
}
void Window::set_icons(IconImage small, IconImage big) const {
  with_impl(entry_, [small, big](WindowImpl& w) { w.set_icons(small, big); });
}
void Window::show() const {
  with_impl(entry_, [](WindowImpl& w) { w.show(); });
}
void Window::hide() const {
  with_impl(entry_, [](WindowImpl& w) { w.hide(); });
}
void Window::close() const {
  with_impl(entry_, [](WindowImpl& w) { w.close(); });
}
// The flag is set in the same main-thread task as the close, directly before it, so no other close
// can use it up in between. If the window is already gone, neither step happens.
void Window::close_confirmed() const {
  with_impl(entry_, [entry = entry_](WindowImpl& w) {
    entry->close_confirmed = true;
    w.close();
  });
}
void Window::destroy() const {
  with_impl(entry_, [](WindowImpl& w) { w.destroy(); });
}

// ---------------------------------------------------------------- App

const AppConfig& App::config() const { return core_->context().config; }
const PackageInfo& App::package() const { return core_->context().package; }
const CommandAuthority& App::authority() const { return core_->context().authority; }
// Dereferenced without a test because Builder::run refuses a context whose assets are null.
const EmbeddedFileTable& App::assets() const { return *core_->context().assets; }
std::optional<IconImage> App::default_window_icon() const { return core_->context().default_window_icon; }
std::string App::local_origin() const { return kLocalOrigin; }
std::optional<Window> App::get_window(std::string_view label) const { return core_->get_window(label); }
std::vector<Window> App::windows() const { return core_->windows(); }
Result<Window> App::create_window(const WindowConfig& config) const { return core_->create_window(config); }
bool App::manage_any(std::type_index type, std::shared_ptr<void> state) const {
  return core_->manage(type, std::move(state));
}
std::shared_ptr<void> App::state_any(std::type_index type) const { return core_->state(type); }
bool App::run_on_main_thread(std::function<void()> task) const { return core_->post(std::move(task)); }
bool App::is_main_thread() const { return core_->is_main_thread(); }
Runtime& App::runtime() const { return core_->runtime(); }
// A plain json object keeps its keys sorted, so members written as b, a reach the page as a, b.
// Use emit_ordered where the written order matters.
void App::emit(std::string_view event, const nlohmann::json& payload) const {
  core_->emit_to(nullptr, event, nlohmann::ordered_json(payload));
}
void App::emit_ordered(std::string_view event, const nlohmann::ordered_json& payload) const {
  core_->emit_to(nullptr, event, payload);
}
// An unknown label drops the event without an error.
void App::emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload) const {
  if (auto w = get_window(label)) core_->emit_to(&*w, event, nlohmann::ordered_json(payload));
}
// An existing folder is not an error for create_directories, so repeated calls return the same
// path.
Result<std::filesystem::path> App::local_data_dir() const {
  auto root = platform::local_app_data();
  if (!root) return root.error();
  std::filesystem::path dir = *root / config().identifier;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return make_error("Cannot create the local data folder " + dir.string() + ": " + ec.message());
  return dir;
}
// Posted so that quit runs on the main thread whichever thread asks. The task's own pointer keeps
// the core alive until then.
void App::exit() const {
  auto core = core_;
  core_->post([core] { core->backend().quit(); });
}

void App::restart() const {
  // The arguments as the kernel recorded them at start, NUL-separated.
  std::vector<std::string> args;
  // Each argument ends with its own NUL, so the bytes "app", NUL, "-x", NUL give two entries and
  // leave nothing over in current. If the file cannot be opened, args stays empty and the process
  // ends below without a new start.
  if (std::FILE* f = std::fopen("/proc/self/cmdline", "rb")) {
    std::string current;
    for (int c; (c = std::fgetc(f)) != EOF;) {
      if (c == 0)
        args.push_back(std::exchange(current, {}));
      else
        current.push_back(char(c));
    }
    std::fclose(f);
  }
  // These pointers lead into the strings of args, which must not change from here on. execv needs
  // the closing null pointer to find the end of the list.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Neither execv nor _Exit writes out stdio buffers, so output still held there would be lost
  // without these flushes.
  std::fflush(stdout);
  std::fflush(stderr);
  // The kernel's own link to the running program is used, so the start depends neither on the
  // first argument nor on the working folder. execv comes back only when it fails.
  if (!args.empty()) ::execv("/proc/self/exe", argv.data());
  std::_Exit(1);
}

// ---------------------------------------------------------------- AppCore

AppCore::AppCore(AppContext context, std::unique_ptr<Backend> backend, std::vector<Plugin> plugins,
                 InvokeHandler invoke_handler, std::vector<WindowEventHandler> window_event_handlers)
    : context_(std::move(context)),
      backend_(std::move(backend)),
      plugins_(std::move(plugins)),
      invoke_handler_(std::move(invoke_handler)),
      window_event_handlers_(std::move(window_event_handlers)),
      queue_([this] { backend_->wake(); }) {}

AppCore::~AppCore() = default;

// The returned handle shares the entry, so it can be used after the lock is released and even
// after the window has left the map.
std::optional<Window> AppCore::get_window(std::string_view label) const {
  std::lock_guard<std::mutex> lock(windows_mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return Window(it->second);
}

// A snapshot: callers walk it without holding windows_mutex_, so what they do for each window may
// look up windows again.
std::vector<Window> AppCore::windows() const {
  std::lock_guard<std::mutex> lock(windows_mutex_);
  std::vector<Window> out;
  for (const auto& [label, entry] : windows_) out.push_back(Window(entry));
  return out;
}

std::string window_start_url(const AppConfig& config, const WindowConfig& window) {
  const std::string& url = window.url;
  if (url.find("://") != std::string::npos) return url;
  if (config.development && !config.dev_url.empty()) {
    std::string base = config.dev_url;
    if (base.back() != '/') base.push_back('/');
    return base + (url == "index.html" ? "" : url);
  }
  // The application's own page is the origin's root, so its router starts at "/".
  if (url == "index.html") return std::string(kLocalOrigin) + "/";
  // One leading slash is dropped so that the join has a single one: "a" and "/a" both end up as
  // "/a" under the origin, and an empty address gives the root.
  return std::string(kLocalOrigin) + "/" + (url.empty() || url.front() != '/' ? url : url.substr(1));
}

// Checks the label, registers an entry, has the back end build the window and then attaches the
// result. The main-thread rule also means that no second creation can slip in between the label
// check and the registration, which take the lock separately.
Result<Window> AppCore::create_window(const WindowConfig& config) {
  if (!is_main_thread()) return make_error("windows are created on the main thread");
  {
    std::lock_guard<std::mutex> lock(windows_mutex_);
    if (windows_.contains(config.label)) return make_error("a window labelled " + config.label + " exists already");
  }
  auto entry = std::make_shared<WindowEntry>();
  entry->label = config.label;
  // Weak, because the core owns the entries through windows_ and a strong pointer back would keep
  // both alive for good. It works only when a shared_ptr owns the core, as in Builder::run.
  entry->core = weak_from_this();
  {
    // Registered before the web view exists, so its first navigation already finds it.
    std::lock_guard<std::mutex> lock(windows_mutex_);
    windows_.emplace(config.label, entry);
  }
  // Called without windows_mutex_, since page callbacks during creation look the window up and
  // would lock the same mutex again.
  auto impl = backend_->create_window(*this, config, window_start_url(context_.config, config));
  if (!impl) {
    std::lock_guard<std::mutex> lock(windows_mutex_);
    // Taking the entry out again leaves the label free for another attempt.
    windows_.erase(config.label);
    return impl.error();
  }
  // Until this assignment, operations on the window do nothing and reads give their fallbacks.
  entry->impl = std::move(impl.value());
  if (context_.default_window_icon) entry->impl->set_icon(*context_.default_window_icon);
  return Window(entry);
}

// The first state of a type wins: emplace leaves the existing one alone and the result is false.
bool AppCore::manage(std::type_index type, std::shared_ptr<void> state) {
  std::lock_guard<std::mutex> lock(states_mutex_);
  return states_.emplace(type, std::move(state)).second;
}

// The mutex covers the lookup alone. The shared pointer keeps the state alive afterwards, and
// access to its contents is guarded by the state's own Guarded wrapper.
std::shared_ptr<void> AppCore::state(std::type_index type) const {
  std::lock_guard<std::mutex> lock(states_mutex_);
  auto it = states_.find(type);
  return it == states_.end() ? nullptr : it->second;
}

// Sends an event by running a script in the page, with the JSON text standing as an object
// literal. A null only means all windows.
void AppCore::emit_to(const Window* only, std::string_view event, const nlohmann::ordered_json& payload) {
  const nlohmann::ordered_json detail = {{"event", event}, {"payload", payload}};
  // Event "saved" with payload 3 gives the detail {"event":"saved","payload":3}. The dump is
  // compact and keeps UTF-8 as it is. The replace handler puts a replacement character for invalid
  // bytes, where the default would throw, for instance on a file name that is not UTF-8.
  std::string script = std::string("window.dispatchEvent(new CustomEvent(\"") + kPageEventName +
                       "\",{detail:" + detail.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "}));";
  // Everything is captured by value because the delivery may be a posted task that outlives this
  // call. The address and the listeners are tested inside that task, so the page showing at
  // delivery decides, not the one showing when the event was sent.
  auto deliver = [self = shared_from_this(), script, name = std::string(event)](const Window& w) {
    const std::shared_ptr<WindowEntry>& entry = w.entry_;
    with_impl(entry, [self, entry, script, name](WindowImpl& impl) {
      // Pages from elsewhere never hear the program's events, and ours only what they asked for.
      if (!self->is_local_url(impl.url())) return;
      {
        std::lock_guard<std::mutex> lock(entry->listeners_mutex);
        bool listened = false;
        // One match is enough, and the script runs once however many ids listen for the event. The
        // lock ends before eval.
        for (const auto& [id, listened_name] : entry->listeners) listened = listened || listened_name == name;
        if (!listened) return;
      }
      impl.eval(script);
    });
  };
  if (only != nullptr) {
    deliver(*only);
    return;
  }
  for (const Window& w : windows()) deliver(w);
}

// One counter serves all windows, so two windows do not get the same id unless its 32 bits wrap
// round.
std::uint32_t AppCore::listen(const Window& window, const std::string& event) {
  const std::uint32_t id = next_listener_++;
  std::lock_guard<std::mutex> lock(window.entry_->listeners_mutex);
  window.entry_->listeners.emplace(id, event);
  return id;
}

// Id and event name must both match. An unknown id, or one registered for another event, is
// ignored.
void AppCore::unlisten(const Window& window, const std::string& event, std::uint32_t id) {
  std::lock_guard<std::mutex> lock(window.entry_->listeners_mutex);
  auto it = window.entry_->listeners.find(id);
  if (it != window.entry_->listeners.end() && it->second == event) window.entry_->listeners.erase(it);
}

// The listeners belonged to the page that was just replaced. This has to run before the new page
// registers its own, or those would be cleared as well.
void AppCore::page_committed(const std::string& label) {
  auto window = get_window(label);
  if (!window) return;
  std::lock_guard<std::mutex> lock(window->entry_->listeners_mutex);
  window->entry_->listeners.clear();
}

const std::string& AppCore::content_security_policy() const {
  return context_.config.development ? context_.config.security.dev_csp : context_.config.security.csp;
}

Result<AssetResponse> AppCore::serve_asset(std::string_view path) const {
  return app_lib::frame::serve_asset(*context_.assets, path, content_security_policy());
}

std::vector<std::string> AppCore::local_origins() const {
  std::vector<std::string> origins = {kLocalOrigin};
  if (context_.config.development && !context_.config.dev_url.empty()) {
    std::string dev = context_.config.dev_url;
    if (dev.back() == '/') dev.pop_back();
    origins.push_back(dev);
  }
  return origins;
}

bool AppCore::is_local_url(std::string_view url) const {
  auto under = [&](std::string_view origin) {
    if (url.substr(0, origin.size()) != origin) return false;
    if (url.size() == origin.size()) return true;
    const char next = url[origin.size()];
    return next == '/' || next == '?' || next == '#';
  };
  if (under(kLocalOrigin)) return true;
  if (context_.config.development && !context_.config.dev_url.empty()) {
    std::string_view dev = context_.config.dev_url;
    if (dev.back() == '/') dev.remove_suffix(1);
    return under(dev);
  }
  return false;
}

// Access is decided before a handler sees the request, and a window that is not registered is
// refused without asking the authority. Refusals, unknown commands and exceptions are all answered
// through the responder, so the page is not left waiting for them.
void AppCore::handle_invoke(InvokeRequest request, Responder::Sink sink) {
  Responder responder(request.command, std::move(sink));
  auto window = get_window(request.window_label);
  const bool allowed =
      window &&
      context_.authority.resolve_access(request.command, request.window_label, request.webview_label, request.origin)
          .has_value();
  if (!allowed) {
    responder.respond(InvokeResponse::error(not_allowed_message(request.command)));
    return;
  }
  // A copy, because the request is moved into the Invoke below while the error replies still need
  // the name.
  const std::string command = request.command;
  try {
    // The frame's own plugins answer their keys; every other key is a program command.
    if (is_plugin_key(command)) {
      handle_builtin(*this, *window, request, responder);
      return;
    }
    // The responder is copied in, so this function can still answer when the handler does not know
    // the command or throws.
    Invoke invoke{app(), *window, std::move(request), responder};
    // Without a handler, the command counts as unknown.
    const bool known = invoke_handler_ && invoke_handler_(invoke);
    if (!known) responder.respond(InvokeResponse::error(command_not_found_message(command)));
  } catch (const std::exception& e) { responder.respond(InvokeResponse::error(e.what())); } catch (...) {
    responder.respond(InvokeResponse::error("command " + command + " failed"));
  }
}

// The first plugin that refuses settles it and the later ones are not asked. A label with no
// registered window is let through.
bool AppCore::allow_navigation(const std::string& label, const std::string& url) {
  auto window = get_window(label);
  if (!window) return true;
  const App handle = app();
  for (const Plugin& plugin : plugins_) {
    if (plugin.on_navigation && !plugin.on_navigation(handle, *window, url)) return false;
  }
  return true;
}

namespace {

// The page hears of a drag before the program's handler runs, so when the page asks about a
// drop the handler has already recorded it by the time that request is delivered.
const char* drag_event_name(WindowEvent::Kind kind) {
  // Null marks a kind that is not a drag; window_event then tells the page nothing and goes
  // straight to the handlers.
  switch (kind) {
    case WindowEvent::Kind::DragEnter: return "folvendrix://drag-enter";
    case WindowEvent::Kind::DragOver: return "folvendrix://drag-over";
    case WindowEvent::Kind::DragLeave: return "folvendrix://drag-leave";
    case WindowEvent::Kind::DragDrop: return "folvendrix://drag-drop";
    default: return nullptr;
  }
}

}  // namespace

void AppCore::window_event(const std::string& label, const WindowEvent& event) {
  auto window = get_window(label);
  if (!window) return;
  if (const char* name = drag_event_name(event.kind)) {
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    // Only entering and dropping carry paths. A DragOver at 10, 20 sends just
    // {"position":{"x":10.0,"y":20.0}}.
    if (event.kind == WindowEvent::Kind::DragEnter || event.kind == WindowEvent::Kind::DragDrop)
      payload["paths"] = event.paths;
    payload["position"] = {{"x", event.x}, {"y", event.y}};
    emit_to(&*window, name, payload);
  }
  const App handle = app();
  // Each handler has its own try block, so a std::exception from one is logged and the next still
  // runs.
  for (const auto& handler : window_event_handlers_) {
    try {
      handler(handle, *window, event);
    } catch (const std::exception& e) { spdlog::error("[app_lib::frame] window event handler failed: {}", e.what()); }
  }
}

// True lets the close go ahead; false means that the page has been asked and will answer through
// close_confirmed. The CloseRequested handlers run only in the first case, so they do not see a
// close that the page may still call off. It must run on the main thread, where url() can be read.
bool AppCore::close_requested(const std::string& label) {
  auto window = get_window(label);
  if (!window) return true;
  // Reading the flag also clears it, so a confirmation covers one close and a later one asks the
  // page again.
  const bool confirmed = std::exchange(window->entry_->close_confirmed, false);
  // A page with work the user has not kept yet listens for the request and answers it itself.
  if (!confirmed && is_local_url(window->url()) && listens(label, kCloseRequestedEvent)) {
    emit_to(&*window, kCloseRequestedEvent, nlohmann::ordered_json(nullptr));
    return false;
  }
  window_event(label, WindowEvent{WindowEvent::Kind::CloseRequested});
  return true;
}

// The lock is released on return, before close_requested emits, because the delivery takes the
// same mutex.
bool AppCore::listens(const std::string& label, std::string_view event) const {
  auto window = get_window(label);
  if (!window) return false;
  std::lock_guard<std::mutex> lock(window->entry_->listeners_mutex);
  for (const auto& [id, name] : window->entry_->listeners)
    if (name == event) return true;
  return false;
}

// The handlers are told first, while the label can still be looked up. Only then does the window
// leave the map and lose its impl. A repeated call for the same label finds nothing and returns
// early.
void AppCore::window_destroyed(const std::string& label) {
  window_event(label, WindowEvent{WindowEvent::Kind::Destroyed});
  std::shared_ptr<WindowEntry> entry;
  bool none_left = false;
  {
    std::lock_guard<std::mutex> lock(windows_mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    entry = it->second;
    windows_.erase(it);
    none_left = windows_.empty();
  }
  // Done outside the lock, as tearing down a window may lead to another lookup. Handles held
  // elsewhere keep the entry but now do nothing.
  entry->impl.reset();
  // Closing the main window ends the program, as does closing the last window.
  if (label == "main" || none_left) backend_->quit();
}

void AppCore::start_runtime() {
  // hardware_concurrency may return 0 when the count is unknown. That gives the pair 2 and 4,
  // three cores give 3 and 4, and eight give 8 and 8.
  const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
  runtime_ = std::make_unique<Runtime>(cores, std::max(4u, cores));
}

// The order matters: the queue closes first, so work still running can no longer post to a loop
// that has ended. The runtime stops next, and the windows go last.
void AppCore::finish() {
  queue_.close();
  if (runtime_) runtime_->shutdown();
  std::vector<std::shared_ptr<WindowEntry>> left;
  {
    std::lock_guard<std::mutex> lock(windows_mutex_);
    // The entries are moved to a local list so that the windows are destroyed without
    // windows_mutex_ held.
    for (auto& [label, entry] : windows_) left.push_back(entry);
    windows_.clear();
  }
  for (auto& entry : left) entry->impl.reset();
}

// ---------------------------------------------------------------- Builder

Builder::Builder() = default;
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;

// Plugins are asked about a navigation in the order they were added here.
Builder& Builder::plugin(Plugin plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}
// A second call replaces the earlier handler, whereas on_window_event adds to a list.
Builder& Builder::invoke_handler(InvokeHandler handler) {
  invoke_handler_ = std::move(handler);
  return *this;
}
Builder& Builder::on_window_event(WindowEventHandler handler) {
  window_event_handlers_.push_back(std::move(handler));
  return *this;
}
// Only the last hook given is kept.
Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

// The plugins, handlers and states are handed over to the core, so a builder serves for one run.
Result<void> Builder::run(AppContext context, std::unique_ptr<Backend> backend) {
  if (!context.assets) return make_error("the application context has no embedded files");
  auto core = std::make_shared<AppCore>(std::move(context), std::move(backend), std::move(plugins_),
                                        std::move(invoke_handler_), std::move(window_event_handlers_));
  // Must come before the loop, since create_window and the window reads test for this thread.
  core->set_main_thread();
  // The result is dropped: of two states of one type, the one added first stays. They are in place
  // before a window exists, so the first command can already find them.
  for (auto& [type, state] : states_) core->manage(type, std::move(state));
  states_.clear();

  // Started before the runtime, so a failure can return here with no runtime to shut down.
  if (auto started = core->backend().start(*core); !started) return started.error();
  core->start_runtime();

  Result<void> outcome;
  core->backend().run_loop([&] {
    for (const WindowConfig& config : core->context().config.windows) {
      // Such a window is only described in the configuration; program code may create it later.
      if (!config.create) continue;
      auto window = core->create_window(config);
      if (!window) {
        std::fprintf(stderr, "failed to create the window %s: %s\n", config.label.c_str(), window.message().c_str());
        std::fflush(stderr);
        // Ends the process on the spot, without destructors or exit handlers, hence the flush
        // before it.
        std::_Exit(101);
      }
    }
    // The configured windows exist by now, so the hook can look them up by label.
    if (setup_) {
      App app = core->app();
      // The inner function turns a thrown std::exception into an error result, so both kinds of
      // failure take the same path below.
      Result<void> done = [&]() -> Result<void> {
        try {
          return setup_(app);
        } catch (const std::exception& e) { return make_error(e.what()); }
      }();
      if (!done) {
        // Kept outside the callback, because run can return it only once the loop has ended.
        outcome = make_error("the set-up hook failed: " + done.message());
        core->backend().quit();
      }
    }
    // Work posted before the loop was ready (or by the hook) runs now.
    core->drain_main_queue();
  });
  // Runs after a failed hook too, so the runtime and the windows are taken down in the same order
  // either way.
  core->finish();
  return outcome;
}

}  // namespace app_lib::frame
