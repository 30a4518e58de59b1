/*
 * Holds each call to a single answer: copies of a Responder share one atomic flag, and whichever
 * sets it first, respond() or the destructor of the shared state, calls the sink.
 */
#include "frame/invoke.hpp"

#include <atomic>

namespace app_lib::frame {

struct Responder::Shared {
  std::string command;
  Sink sink;
  std::atomic<bool> answered{false};

  ~Shared() {
    if (!answered.exchange(true) && sink) sink(InvokeResponse::error(dropped_reply_message(command)));
  }
};

Responder::Responder(std::string command, Sink sink) : shared_(std::make_shared<Shared>()) {
  shared_->command = std::move(command);
  shared_->sink = std::move(sink);
}

bool Responder::respond(InvokeResponse response) const {
  // exchange() returns the old value, so of two threads answering at once exactly one sees false
  // and goes on to the sink.
  if (shared_->answered.exchange(true)) return false;
  shared_->sink(std::move(response));
  return true;
}

bool Responder::answered() const { return shared_->answered.load(); }

std::string validator_sent(const InvokeRequest& request) {
  const auto found = request.headers.find("if-none-match");
  if (found == request.headers.end()) return {};
  std::string_view value = found->second;
  // The length check keeps a lone quote from counting as both ends. "abc" loses its quotes, while
  // W/"abc" is returned whole because it does not start with one.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return std::string(value);
}

std::string dropped_reply_message(const std::string& command) {
  return "command " + command + " ended without a reply";
}

}  // namespace app_lib::frame
