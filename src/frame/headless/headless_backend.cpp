/*
 * Keeps windows in memory for tests: what is done to a window is written to its WindowRecord,
 * which the window and the Recorder share, so a test can read it even after the window is gone.
 * Invokes and simulated user actions are posted to the main thread, and run_loop() drains that
 * queue on its calling thread whenever wake() has raised a flag. The recorder's mutex guards the
 * records, and the back end's own mutex guards the loop flags. Calls into AppCore are made with
 * neither held, because the core may call straight back into a window or the back end.
 */
#include "frame/headless/headless_backend.hpp"

#include "frame/app_core.hpp"

namespace app_lib::frame::headless {

// Copies the records under the lock, so the caller gets a snapshot that later window activity does
// not change. Records are never removed: destroyed windows stay in the list, in creation order,
// with their destroyed flag set.
std::vector<WindowRecord> Recorder::windows() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<WindowRecord> out;
  for (const auto& r : records_) out.push_back(*r);
  return out;
}

std::vector<std::string> Recorder::created_labels() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  for (const auto& r : records_) out.push_back(r->label);
  return out;
}

// Shares ownership of the recorder and its record, but only borrows the core, which must outlive
// the window.
class HeadlessWindow final : public WindowImpl {
 public:
  HeadlessWindow(std::shared_ptr<Recorder> recorder, std::shared_ptr<WindowRecord> record, AppCore* core)
      : recorder_(std::move(recorder)), record_(std::move(record)), core_(core) {}

  // A refused navigation leaves no trace: nothing is recorded and the core hears of no commit.
  void navigate(const std::string& url) override {
    // Navigations pass the plugins' check as a web view's would.
    if (!core_->allow_navigation(record_->label, url)) return;
    {
      std::lock_guard<std::mutex> lock(recorder_->mutex_);
      record_->navigations.push_back(url);
    }
    // Runs after the lock's block has ended. The mutex is not recursive, so a core that answered
    // with eval() or url() on this window would otherwise deadlock.
    core_->page_committed(record_->label);
  }
  void eval(const std::string& script) override {
    std::lock_guard<std::mutex> lock(recorder_->mutex_);
    record_->scripts.push_back(script);
  }
  // The latest navigation that was allowed, or empty when none has been.
  std::string url() const override {
    std::lock_guard<std::mutex> lock(recorder_->mutex_);
    return record_->navigations.empty() ? "" : record_->navigations.back();
  }
  std::string title() const override {
    std::lock_guard<std::mutex> lock(recorder_->mutex_);
    return record_->title;
  }
  void set_title(const std::string& title) override {
    std::lock_guard<std::mutex> lock(recorder_->mutex_);
    record_->title = title;
  }
  void set_icon(const IconImage&) override {
    std::lock_guard<std::mutex> lock(recorder_->mutex_);
    ++record_->icons_set;
  }
  void set_icons(const IconImage& small, const IconImage& big) override {
    std::lock_guard<std::mutex> lock(recorder_->mutex_);
    // Both images count as one setting, and the sizes replace those of the call before.
    ++record_->icons_set;
    record_->icon_sizes = {small.width, big.width};
  }
  double scale_factor() const override {
    std::lock_guard<std::mutex> lock(recorder_->mutex_);
    return record_->scale;
  }

  // Takes no lock: the config is filled in before the record is shared and is not written
  // afterwards.
  LogicalSize inner_size() const override { return record_->config.inner_size; }
  bool visible() const override {
    std::lock_guard<std::mutex> lock(recorder_->mutex_);
    return record_->visible;
  }
  void show() override { set_visible(true); }
  void hide() override { set_visible(false); }
  // The polite way out: the core may refuse, and the window then stays as it was. destroy() does
  // not ask.
  void close() override {
    if (core_->close_requested(record_->label)) destroy();
  }
  void destroy() override {
    {
      std::lock_guard<std::mutex> lock(recorder_->mutex_);
      // A repeated destroy() ends here, so the core is told once per window.
      if (record_->destroyed) return;
      record_->destroyed = true;
      record_->visible = false;
    }
    // Resets this object: nothing may follow.
    core_->window_destroyed(record_->label);
  }
  // Borrowed, and untyped for the caller: send_event() casts it back to WindowRecord, so the two
  // must change together.
  void* native_handle() const override { return record_.get(); }

 private:
  void set_visible(bool v) {
    std::lock_guard<std::mutex> lock(recorder_->mutex_);
    record_->visible = v;
  }
  std::shared_ptr<Recorder> recorder_;
  std::shared_ptr<WindowRecord> record_;
  AppCore* core_;
};

class HeadlessBackend final : public Backend {
 public:
  explicit HeadlessBackend(std::shared_ptr<Recorder> recorder) : recorder_(std::move(recorder)) {}

  Result<void> start(AppCore& core) override {
    core_ = &core;
    return {};
  }

  Result<std::unique_ptr<WindowImpl>> create_window(AppCore& core, const WindowConfig& config,
                                                    const std::string& url) override {
    auto record = std::make_shared<WindowRecord>();
    record->label = config.label;
    record->config = config;
    record->title = config.title;
    record->visible = config.visible;
    {
      // The record is complete before it enters the list, which is why filling it above needs no
      // lock.
      std::lock_guard<std::mutex> lock(recorder_->mutex_);
      recorder_->records_.push_back(record);
    }
    auto window = std::make_unique<HeadlessWindow>(recorder_, record, &core);
    // The first page passes the same check as later ones. If it is refused, the window is still
    // created, with an empty navigation list. If it is allowed, the core gets page_committed()
    // before it has received the window from this call.
    window->navigate(url);
    return std::unique_ptr<WindowImpl>(std::move(window));
  }

  // on_ready() runs before the lock is taken, so it may itself call wake() or quit(). Both leave a
  // flag that is tested before the first wait, so a notification sent too early is not lost. quit_
  // is tested first: when both flags are up, the loop ends without another drain.
  void run_loop(std::function<void()> on_ready) override {
    on_ready();
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
      if (woken_) {
        // Cleared before draining, not after: a wake() that arrives while tasks run sets it again
        // and brings another pass.
        woken_ = false;
        lock.unlock();
        core_->drain_main_queue();
        lock.lock();
        continue;
      }
      cv_.wait(lock);
    }
  }

  // Several calls before the loop looks leave one flag, and so cause one drain.
  void wake() override {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
    cv_.notify_one();
  }

  void quit() override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Never reset, so a later run_loop() would return right after its on_ready().
    quit_ = true;
    cv_.notify_one();
  }

  const std::shared_ptr<Recorder>& recorder() const { return recorder_; }

 private:
  std::shared_ptr<Recorder> recorder_;
  AppCore* core_ = nullptr;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool woken_ = false;
  bool quit_ = false;
};

std::unique_ptr<Backend> make_backend(std::shared_ptr<Recorder> recorder) {
  return std::make_unique<HeadlessBackend>(std::move(recorder));
}

namespace {

std::future<InvokeResponse> deliver(const App& app, InvokeRequest request) {
  // Shared because the posted closure, the reply callback and the failure path below all need the
  // same promise.
  auto promise = std::make_shared<std::promise<InvokeResponse>>();
  auto future = promise->get_future();
  auto core = app.core();
  const bool posted = core->post([core, request = std::move(request), promise]() mutable {
    core->handle_invoke(std::move(request), [promise](InvokeResponse r) {
      // Callers read the body as text, whoever keeps it.
      if (r.shared_text) r.text = *r.shared_text;
      promise->set_value(std::move(r));
    });
  });
  // The closure will not run in this case, so this is the only set_value(). Without it the caller
  // would wait on a future that nobody completes.
  if (!posted) promise->set_value(InvokeResponse::error("the application has ended"));
  return future;
}

}  // namespace

// The request is handled on the main thread, so waiting for the future inside a main-thread task
// blocks the very queue that has to answer it.
std::future<InvokeResponse> invoke_raw(const App& app, std::string window_label, std::string command,
                                       std::vector<std::uint8_t> body, std::map<std::string, std::string> headers,
                                       Origin origin) {
  InvokeRequest request;
  request.command = std::move(command);
  // Copied here and moved on the next line: the one label serves as both window and web view.
  request.window_label = window_label;
  request.webview_label = std::move(window_label);
  request.origin = std::move(origin);
  request.headers = std::move(headers);
  // emplace() does not overwrite. The JSON type passed by invoke() stays, while a call without
  // that header becomes application/octet-stream.
  request.headers.emplace("content-type", "application/octet-stream");
  request.content_type = request.headers["content-type"];
  request.body = std::move(body);
  return deliver(app, std::move(request));
}

std::future<InvokeResponse> invoke(const App& app, std::string window_label, std::string command, std::string json_body,
                                   Origin origin) {
  return invoke_raw(app, std::move(window_label), std::move(command),
                    std::vector<std::uint8_t>(json_body.begin(), json_body.end()),
                    {{"content-type", "application/json"}}, std::move(origin));
}

void request_close(const App& app, const std::string& label) {
  // The label is looked up when the task runs, not when it is posted. A window that has gone by
  // then is skipped.
  app.run_on_main_thread([app, label] {
    if (auto w = app.get_window(label)) w->close();
  });
}

void send_event(const App& app, const std::string& label, WindowEvent event) {
  auto core = app.core();
  // Gives null for any other back end. The event is still sent then, but no record's scale is
  // touched.
  auto* backend = dynamic_cast<HeadlessBackend*>(&core->backend());
  std::shared_ptr<Recorder> recorder = backend ? backend->recorder() : nullptr;
  app.run_on_main_thread([core, recorder, label, event] {
    // A headless window's native handle is its record.
    if (event.kind == WindowEvent::Kind::ScaleFactorChanged)
      if (auto w = core->get_window(label))
        if (auto* record = static_cast<WindowRecord*>(w->native_handle()); record && recorder) {
          std::lock_guard<std::mutex> lock(recorder->mutex_);
          record->scale = event.scale_factor;
        }
    // Comes after the scale is stored and its lock released, so a handler that reads
    // scale_factor() gets the new value and does not deadlock.
    core->window_event(label, event);
  });
}

}  // namespace app_lib::frame::headless
