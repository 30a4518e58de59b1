// Runs a frame application with the headless back end on a thread of its own (which is its
// main thread) so a test can drive it from outside and stop it.
#pragma once

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "config/app_config.hpp"
#include "frame/app.hpp"
#include "frame/headless/headless_backend.hpp"

namespace app_lib::testing {

inline frame::AppContext test_context() {
  frame::AppContext context = config::build_app_context(frame::EmbeddedFileTable{});
  return context;
}

class HeadlessApp {
 public:
  // The hook runs inside the loop before the handle is handed to the test.
  explicit HeadlessApp(frame::Builder builder, frame::AppContext context = test_context(), frame::SetupHook hook = {})
      : recorder_(std::make_shared<frame::headless::Recorder>()) {
    std::promise<frame::App> ready;
    auto handle = ready.get_future();
    builder.setup([hook, &ready](frame::App& app) -> Result<void> {
      Result<void> r = hook ? hook(app) : Result<void>{};
      ready.set_value(app);
      return r;
    });
    loop_ = std::thread([this, builder = std::move(builder), context = std::move(context)]() mutable {
      result_.emplace(builder.run(std::move(context), frame::headless::make_backend(recorder_)));
      finished_ = true;
    });
    if (handle.wait_for(std::chrono::seconds(20)) == std::future_status::ready) app_.emplace(handle.get());
  }
  ~HeadlessApp() { stop(); }

  frame::App& app() { return *app_; }
  bool started() const { return app_.has_value(); }
  frame::headless::Recorder& recorder() { return *recorder_; }

  // Runs f on the main thread and waits for it.
  template <class F>
  auto on_main(F f) -> decltype(f()) {
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto done = task.get_future();
    auto shared = std::make_shared<decltype(task)>(std::move(task));
    if (!app_->run_on_main_thread([shared] { (*shared)(); })) throw std::runtime_error("loop ended");
    return done.get();
  }

  // Opens another window (an approval window, say) as the program would, on the main thread.
  bool open_window(std::string label, std::string url = "index.html", std::string title = "") {
    frame::WindowConfig config;
    config.label = std::move(label);
    config.url = std::move(url);
    config.title = std::move(title);
    return on_main([&] { return app_->create_window(config).ok(); });
  }

  // Ends the loop and waits for run() to return.
  const Result<void>& stop() {
    if (loop_.joinable()) {
      if (app_) app_->exit();
      loop_.join();
    }
    return *result_;
  }
  // Waits for the loop to end by itself (a window closed).
  bool wait_ended(std::chrono::seconds limit = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (finished_) {
        loop_.join();
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

 private:
  std::shared_ptr<frame::headless::Recorder> recorder_;
  std::optional<frame::App> app_;
  std::thread loop_;
  std::optional<Result<void>> result_;
  std::atomic<bool> finished_{false};
};

}  // namespace app_lib::testing
