// One command call from a page, and the one answer it gets.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame/authority.hpp"

namespace app_lib::frame {

struct InvokeRequest {
  std::string command;        // the command key ("vault_list", "plugin:window|title")
  std::string window_label;   // taken from the web view that sent the call, never from the page
  std::string webview_label;
  Origin origin;
  std::string content_type;   // "application/json" or a raw body's type
  std::vector<std::uint8_t> body;
  std::map<std::string, std::string> headers;  // names in lower case
};

struct InvokeResponse {
  enum class Kind { Json, Raw, Error };
  Kind kind = Kind::Json;
  std::string text;                // Json: compact JSON; Error: the message
  std::vector<std::uint8_t> bytes; // Raw

  static InvokeResponse json(const nlohmann::json& value) { return {Kind::Json, value.dump(), {}}; }
  static InvokeResponse raw(std::vector<std::uint8_t> bytes) { return {Kind::Raw, {}, std::move(bytes)}; }
  static InvokeResponse error(std::string message) { return {Kind::Error, std::move(message), {}}; }
};

// Answers a call exactly once. Copies share one answer; when the last copy goes away
// unanswered (a body that threw or forgot), the page still gets an error instead of hanging.
class Responder {
 public:
  using Sink = std::function<void(InvokeResponse)>;
  Responder(std::string command, Sink sink);

  // True when this was the answer; later answers are ignored.
  bool respond(InvokeResponse response) const;
  bool answered() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

std::string dropped_reply_message(const std::string& command);

}  // namespace app_lib::frame
