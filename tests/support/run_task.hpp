// Running one coroutine to its end on a test's io_context, and small test streams.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

namespace app_lib::testing {

// Runs the io_context until the task and everything it started are over.
template <class T>
T run_task(boost::asio::io_context& io, boost::asio::awaitable<T> task) {
  std::optional<T> out;
  std::exception_ptr failure;
  boost::asio::co_spawn(
      io, [&]() -> boost::asio::awaitable<void> { out.emplace(co_await std::move(task)); },
      [&](std::exception_ptr e) { failure = e; });
  io.restart();
  io.run();
  if (failure) std::rethrow_exception(failure);
  return std::move(*out);
}

// A stream that passes at most one byte per read and per write to the stream below, so every
// multi-byte transfer is made of partial ones.
template <class Stream>
class Trickle {
 public:
  using executor_type = typename Stream::executor_type;
  explicit Trickle(Stream& inner) : inner_(inner) {}
  executor_type get_executor() { return inner_.get_executor(); }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return inner_.async_read_some(boost::asio::buffer(*boost::asio::buffer_sequence_begin(buffers), 1),
                                  std::forward<Token>(token));
  }
  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    auto first = std::find_if(boost::asio::buffer_sequence_begin(buffers), boost::asio::buffer_sequence_end(buffers),
                              [](const auto& b) { return b.size() > 0; });
    const boost::asio::const_buffer one = first == boost::asio::buffer_sequence_end(buffers)
                                              ? boost::asio::const_buffer()
                                              : boost::asio::buffer(*first, 1);
    return inner_.async_write_some(one, std::forward<Token>(token));
  }

 private:
  Stream& inner_;
};

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace app_lib::testing
