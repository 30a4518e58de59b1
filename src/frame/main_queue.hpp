// Work posted to the main thread from anywhere, run there in the order it was posted.
//
// The back end only learns "there is work" (wake); draining happens on the loop thread.
// Once the loop has ended the queue is closed and post() fails, so a late caller learns
// that its closure will never run instead of leaking it silently.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace app_lib::frame {

class MainQueue {
 public:
  explicit MainQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

  // False when the loop has ended; the closure is then dropped without running.
  bool post(std::function<void()> task);
  // Runs everything queued so far, in order. Called on the main thread only.
  void drain();
  // Ends the queue: later posts fail, queued work is dropped.
  void close();
  bool closed() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  std::function<void()> wake_;
  bool closed_ = false;
  bool wake_pending_ = false;
};

}  // namespace app_lib::frame
