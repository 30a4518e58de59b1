// A value behind its own mutex that remembers a failed holder.
//
// A holder that leaves by an exception (or calls poison()) marks the value broken, because
// it may have stopped half-way through a change. Every later lock() is refused, so no caller
// ever reads a state that an earlier failure left inconsistent.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "base/result.hpp"

namespace app_lib {

inline constexpr const char* kPoisonedLockMessage = "poisoned lock: another task failed inside";

template <class T>
class Guarded {
 public:
  class Lock {
   public:
    Lock(Lock&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), lock_(std::move(other.lock_)), exceptions_(other.exceptions_) {}
    Lock& operator=(Lock&&) = delete;
    ~Lock() {
      if (owner_ == nullptr) return;
      if (std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
      owner_->holder_.store(std::thread::id());
    }

    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

    // For a holder that finds a broken invariant without throwing.
    void poison() { owner_->poisoned_ = true; }

   private:
    friend class Guarded;
    Lock(Guarded* owner, std::unique_lock<std::mutex> lock)
        : owner_(owner), lock_(std::move(lock)), exceptions_(std::uncaught_exceptions()) {
      owner_->holder_.store(std::this_thread::get_id());
    }
    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // The lock, or kPoisonedLockMessage when an earlier holder failed (the mutex is released).
  Result<Lock> lock() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (poisoned_) return make_error(kPoisonedLockMessage);
    return Lock(this, std::move(lock));
  }

  bool poisoned() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return poisoned_;
  }

  // For asserts: whether the calling thread holds the lock.
  bool held() const { return holder_.load() == std::this_thread::get_id(); }

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  std::atomic<std::thread::id> holder_{};
  T value_;
};

}  // namespace app_lib
