/*
 * Runs tasks on threads that share one io_context and blocking jobs on a separate pool, each
 * inside run_guarded(), which logs an exception and lets it go no further.
 */
#include "frame/runtime.hpp"

#include <exception>

#include <spdlog/spdlog.h>

namespace app_lib::frame {

namespace {
void run_guarded(const std::function<void()>& fn, const char* what) {
  try {
    fn();
  } catch (const std::exception& e) { spdlog::error("[app_lib::frame] {} failed: {}", what, e.what()); } catch (...) {
    spdlog::error("[app_lib::frame] {} failed", what);
  }
}
}  // namespace

Runtime::Runtime(unsigned task_threads, unsigned blocking_threads)
    : work_(boost::asio::make_work_guard(io_)), blocking_(blocking_threads == 0 ? 1 : blocking_threads) {
  if (task_threads == 0) task_threads = 1;
  threads_.reserve(task_threads);
  for (unsigned i = 0; i < task_threads; ++i) {
    threads_.emplace_back([this] {
      // The work guard keeps run() from returning while idle. After an exception the loop enters
      // it again, and once the context is stopped it returns normally and the thread ends.
      for (;;) {
        try {
          io_.run();
          return;
        } catch (...) {
          // A completion handler threw; the handler is gone, the thread keeps serving.
        }
      }
    });
  }
}

Runtime::~Runtime() { shutdown(); }

void Runtime::spawn(std::function<void()> task) {
  boost::asio::post(io_, [task = std::move(task)] { run_guarded(task, "task"); });
}

void Runtime::spawn_blocking(std::function<void()> job) {
  boost::asio::post(blocking_, [job = std::move(job)] { run_guarded(job, "blocking job"); });
}

void Runtime::shutdown() {
  // The flag is a plain bool and the joins wait for the task threads, so this must be called from
  // outside those threads and by one thread at a time.
  if (stopped_) return;
  stopped_ = true;
  work_.reset();
  io_.stop();
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
  blocking_.stop();
  blocking_.join();
  // Has to follow both joins, when no thread can still be running or queueing a handler.
  io_.destroy_waiting_handlers();
}

}  // namespace app_lib::frame
