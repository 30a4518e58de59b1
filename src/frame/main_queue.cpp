/*
 * Hands closures from any thread to the main one. post() appends under the lock, and drain() swaps
 * the whole list out, so tasks run unlocked and may post again; such work waits for the next
 * drain.
 */
#include "frame/main_queue.hpp"

#include <exception>

#include <spdlog/spdlog.h>

namespace app_lib::frame {

bool MainQueue::post(std::function<void()> task) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return false;
    tasks_.push_back(std::move(task));
    // Three posts before a drain call wake_() once, since the first has already announced the
    // work.
    if (!wake_pending_) wake = wake_pending_ = true;
  }
  if (wake) wake_();
  return true;
}

void MainQueue::drain() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    batch.swap(tasks_);
    wake_pending_ = false;
  }
  for (auto& task : batch) {
    try {
      task();
    } catch (const std::exception& e) {
      spdlog::error("[app_lib::frame] main-thread task failed: {}", e.what());
    } catch (...) { spdlog::error("[app_lib::frame] main-thread task failed"); }
  }
}

void MainQueue::close() {
  // Declared before the lock, so it is destroyed after the unlock: a dropped closure whose
  // destructor calls post() does not deadlock.
  std::deque<std::function<void()>> dropped;
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  dropped.swap(tasks_);
}

bool MainQueue::closed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

}  // namespace app_lib::frame
