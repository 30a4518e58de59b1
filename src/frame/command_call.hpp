// One command call as the dispatcher reads it: the page's arguments by key, the states the
// frame injects, and the reply. Every refusal carries the frame's own wording, naming the key
// and the command, so a page can tell a bad call from a failed command.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame/app.hpp"

namespace app_lib::commands {

using Json = nlohmann::json;

std::string invalid_args_message(std::string_view key, std::string_view command, std::string_view why);
std::string missing_key_message(std::string_view key, std::string_view command);
std::string state_not_managed_message(std::string_view key, std::string_view command);

// A record reader: the record from its JSON, or what is missing or mistyped in it.
template <class T>
using RecordReader = Result<T> (*)(const Json&);

class CommandCall {
 public:
  CommandCall(frame::Invoke invoke, std::string_view name);

  std::string_view name() const { return name_; }
  const frame::App& app() const { return invoke_.app; }
  const frame::Window& window() const { return invoke_.window; }
  const frame::InvokeRequest& request() const { return invoke_.request; }
  // The raw body of a call made with bytes, moved out; empty for a JSON call.
  std::vector<std::uint8_t> take_raw_body();
  bool raw_payload() const { return raw_; }

  // The page's arguments, each kind as the bridge documents it; nothing is converted.
  Result<std::string> text(std::string_view key) const;
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  Result<bool> flag(std::string_view key) const;
  Result<std::vector<std::string>> texts(std::string_view key) const;
  Result<std::vector<std::filesystem::path>> paths(std::string_view key) const;
  Result<std::vector<std::uint8_t>> byte_list(std::string_view key) const;
  template <class T>
  Result<T> record(std::string_view key, RecordReader<T> reader) const {
    auto value = present(key);
    if (!value) return value.error();
    Result<T> read = reader(**value);
    if (!read) return wrap(key, read.message());
    return read;
  }

  // An injected state, looked up by type; never taken from the page.
  template <class T>
  Result<std::shared_ptr<Guarded<T>>> state(std::string_view key) const {
    auto found = invoke_.app.state<T>();
    if (!found) return make_error(state_not_managed_message(key, name_));
    return found;
  }

  // Exactly one of these answers the call (later ones are ignored).
  void reply_json_text(std::string compact_json) const;
  template <class J>
  void reply_json(const J& value) const {
    reply_json_text(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  void reply_bytes(std::vector<std::uint8_t> bytes) const;
  void reply_error(std::string message) const;
  // A JSON body with its validator, or only the validator when the page's copy is current.
  void reply_validated(std::shared_ptr<const std::string> compact_json, std::string validator) const;
  void reply_not_modified(std::string validator) const;
  // The validator of the copy the page holds, or empty.
  std::string validator_sent() const { return frame::validator_sent(invoke_.request); }

 private:
  // The value under the key, or the refusal for a bytes payload or an absent key.
  Result<const Json*> present(std::string_view key) const;
  Error wrap(std::string_view key, std::string_view why) const;
  const Json& payload() const;

  frame::Invoke invoke_;
  std::string name_;
  bool raw_ = false;
  mutable bool parsed_ = false;
  mutable Json payload_;
};

}  // namespace app_lib::commands
