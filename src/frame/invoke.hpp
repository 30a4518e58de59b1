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
  std::string command;       // the command key ("vault_list", "plugin:window|title")
  std::string window_label;  // taken from the web view that sent the call, never from the page
  std::string webview_label;
  Origin origin;
  std::string content_type;  // "application/json" or a raw body's type
  std::vector<std::uint8_t> body;
  std::map<std::string, std::string> headers;  // names in lower case
};

// A JSON reply may carry a validator: the page sends it back with its next call of the same
// command, and a reply of kind NotModified (no body) then tells it that what it holds is
// still current.
struct InvokeResponse {
  enum class Kind { Json, Raw, Error, NotModified };
  Kind kind = Kind::Json;
  std::string text;                                // Json: compact JSON; Error: the message
  std::vector<std::uint8_t> bytes;                 // Raw
  std::shared_ptr<const std::string> shared_text;  // Json: the body in place of text, kept by a cache
  std::string validator;                           // Json, NotModified: empty when the reply has none

  const std::string& json_text() const { return shared_text ? *shared_text : text; }

  static InvokeResponse json(const nlohmann::json& value) { return {Kind::Json, value.dump(), {}}; }
  static InvokeResponse raw(std::vector<std::uint8_t> bytes) { return {Kind::Raw, {}, std::move(bytes)}; }
  static InvokeResponse error(std::string message) { return {Kind::Error, std::move(message), {}}; }
  static InvokeResponse validated(std::shared_ptr<const std::string> json, std::string validator) {
    return {Kind::Json, {}, {}, std::move(json), std::move(validator)};
  }
  static InvokeResponse not_modified(std::string validator) {
    return {Kind::NotModified, {}, {}, nullptr, std::move(validator)};
  }
};

// The validator the page sent with its call (its If-None-Match header, unquoted), or empty.
std::string validator_sent(const InvokeRequest& request);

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
