// The frame's asynchronous runtime: a multi-thread io_context for tasks and timers, and a
// separate pool for work that blocks (database, files) so it never stalls the task threads.
#pragma once

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/executor_work_guard.hpp>

namespace app_lib::frame {

class Runtime {
 public:
  Runtime(unsigned task_threads, unsigned blocking_threads);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  boost::asio::io_context& io() { return io_; }

  // One task on the task threads. A task that throws ends alone; the runtime goes on.
  void spawn(std::function<void()> task);
  // One job on the blocking pool.
  void spawn_blocking(std::function<void()> job);
  boost::asio::steady_timer make_timer() { return boost::asio::steady_timer(io_); }

  // Stops accepting work, lets running work finish and joins every thread, then destroys the
  // handlers that never ran, with what they hold (a task suspended on a pipe holds the
  // application, which holds the runtime). Idempotent.
  void shutdown();

 private:
  // Lets shutdown() destroy the handlers still waiting, as the context's destructor would.
  class IoContext : public boost::asio::io_context {
   public:
    void destroy_waiting_handlers() { boost::asio::execution_context::shutdown(); }
  };
  IoContext io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  boost::asio::thread_pool blocking_;
  std::vector<std::thread> threads_;
  bool stopped_ = false;
};

}  // namespace app_lib::frame
