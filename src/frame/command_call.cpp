/*
 * Gives a program command typed access to its arguments and the means to answer. The constructor
 * takes over the invocation and decides from the content type whether the body is raw bytes or
 * JSON. The getters share one lazily parsed payload and turn a missing or mistyped value into an
 * error that names the key and the command. For a raw call they all fail, and take_raw_body hands
 * out the bytes instead. The reply methods pass the result to the invocation's responder.
 */
#include "frame/command_call.hpp"

#include <limits>

#include "base/json_describe.hpp"

namespace app_lib::commands {

namespace {

std::string describe(const Json& v) { return base::describe_json(v); }

std::string mismatch(const Json& found, const char* expected) {
  return "invalid type: " + describe(found) + ", expected " + expected;
}

// Parameters after ";" are ignored, so "application/octet-stream; x=1" still counts as bytes.
// Without a ";" the find gives npos and substr keeps the whole text.
bool is_bytes_content(const std::string& content_type) {
  const std::string_view t(content_type);
  const auto semi = t.find(';');
  std::string_view base = t.substr(0, semi);
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  return base == "application/octet-stream";
}

}  // namespace

std::string invalid_args_message(std::string_view key, std::string_view command, std::string_view why) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(why);
}

std::string missing_key_message(std::string_view key, std::string_view command) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string state_not_managed_message(std::string_view key, std::string_view command) {
  return "state not managed for field `" + std::string(key) + "` on command `" + std::string(command) +
         "`. Register the state with manage() before this command is called.";
}

// raw_ is worked out from the member invoke_, because the parameter has already been moved from.
CommandCall::CommandCall(frame::Invoke invoke, std::string_view name)
    : invoke_(std::move(invoke)), name_(name), raw_(is_bytes_content(invoke_.request.content_type)) {}

// Parsed on first use, so a task's arguments are read by the task, off the main thread.
const Json& CommandCall::payload() const {
  // Fills a cache inside a const method and takes no lock, so the getters of one call must not run
  // on two threads at once.
  if (!parsed_) {
    parsed_ = true;
    const auto& body = invoke_.request.body;
    // A body that is not JSON has no keys, like any payload that is not an object.
    payload_ = body.empty() ? Json::object() : Json::parse(body.begin(), body.end(), nullptr, false);
    // A discarded value is replaced by null, so present() reports a missing key and
    // optional_text() finds nothing.
    if (payload_.is_discarded()) payload_ = Json();
  }
  return payload_;
}

// Moves the bytes out, so they can be taken only once. A JSON call gets an empty vector, which
// looks the same as a raw call with an empty body.
std::vector<std::uint8_t> CommandCall::take_raw_body() {
  if (!raw_) return {};
  return std::move(invoke_.request.body);
}

Error CommandCall::wrap(std::string_view key, std::string_view why) const {
  return make_error(invalid_args_message(key, name_, why));
}

// The common first step of the required getters. A key holding null counts as present, and the
// getter then rejects it by type. The pointer leads into the cached payload, so it must not
// outlive this object.
Result<const Json*> CommandCall::present(std::string_view key) const {
  if (raw_)
    return wrap(key, "command " + name_ + " expected a value for key " + std::string(key) +
                         " but the IPC call used a bytes payload");
  const Json& args = payload();
  if (!args.is_object()) return wrap(key, missing_key_message(key, name_));
  auto it = args.find(std::string(key));
  if (it == args.end()) return wrap(key, missing_key_message(key, name_));
  return &*it;
}

Result<std::string> CommandCall::text(std::string_view key) const {
  auto v = present(key);
  if (!v) return v.error();
  if (!(*v)->is_string()) return wrap(key, mismatch(**v, "a string"));
  return (*v)->get<std::string>();
}

Result<std::optional<std::string>> CommandCall::optional_text(std::string_view key) const {
  // present() is called only for its error: with raw_ set it fails before looking for the key.
  if (raw_) return present(key).error();
  const Json& args = payload();
  if (!args.is_object()) return std::optional<std::string>();
  auto it = args.find(std::string(key));
  // For the key "q", {} and {"q": null} both give no value, while {"q": 5} is an error.
  if (it == args.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return wrap(key, mismatch(*it, "a string"));
  return std::optional<std::string>(it->get<std::string>());
}

Result<bool> CommandCall::flag(std::string_view key) const {
  auto v = present(key);
  if (!v) return v.error();
  if (!(*v)->is_boolean()) return wrap(key, mismatch(**v, "a boolean"));
  return (*v)->get<bool>();
}

Result<std::vector<std::string>> CommandCall::texts(std::string_view key) const {
  auto v = present(key);
  if (!v) return v.error();
  if (!(*v)->is_array()) return wrap(key, mismatch(**v, "a sequence"));
  std::vector<std::string> out;
  out.reserve((*v)->size());
  for (const Json& e : **v) {
    // One wrong element fails the whole list; no partial result is returned.
    if (!e.is_string()) return wrap(key, mismatch(e, "a string"));
    out.push_back(e.get<std::string>());
  }
  return out;
}

// Takes the strings as they are; nothing here checks that a path exists or makes it absolute.
Result<std::vector<std::filesystem::path>> CommandCall::paths(std::string_view key) const {
  auto list = texts(key);
  if (!list) return list.error();
  std::vector<std::filesystem::path> out(list->begin(), list->end());
  return out;
}

Result<std::vector<std::uint8_t>> CommandCall::byte_list(std::string_view key) const {
  auto v = present(key);
  if (!v) return v.error();
  if (!(*v)->is_array()) return wrap(key, mismatch(**v, "a sequence"));
  std::vector<std::uint8_t> out;
  out.reserve((*v)->size());
  for (const Json& e : **v) {
    // 255 is kept; 256 and -1 are integers out of range and give "invalid value"; 1.5 and "7" are
    // no integers and give "invalid type". The range is tested on 64 bits, before the value is
    // narrowed.
    if (e.is_number_unsigned() && e.get<std::uint64_t>() <= 255) {
      out.push_back(std::uint8_t(e.get<std::uint64_t>()));
    } else if (e.is_number_integer() || e.is_number_unsigned()) {
      return wrap(key, "invalid value: " + describe(e) + ", expected u8");
    } else {
      return wrap(key, mismatch(e, "u8"));
    }
  }
  return out;
}

// The text is sent without being parsed or checked, so the caller must pass complete, valid JSON.
void CommandCall::reply_json_text(std::string compact_json) const {
  invoke_.responder.respond(frame::InvokeResponse{frame::InvokeResponse::Kind::Json, std::move(compact_json), {}});
}

// The text comes in a shared pointer, so a caller that keeps it can answer again with the same
// string without copying it.
void CommandCall::reply_validated(std::shared_ptr<const std::string> compact_json, std::string validator) const {
  invoke_.responder.respond(frame::InvokeResponse::validated(std::move(compact_json), std::move(validator)));
}

// Carries only the validator and no JSON text, unlike reply_validated.
void CommandCall::reply_not_modified(std::string validator) const {
  invoke_.responder.respond(frame::InvokeResponse::not_modified(std::move(validator)));
}

void CommandCall::reply_bytes(std::vector<std::uint8_t> bytes) const {
  invoke_.responder.respond(frame::InvokeResponse::raw(std::move(bytes)));
}

void CommandCall::reply_error(std::string message) const {
  invoke_.responder.respond(frame::InvokeResponse::error(std::move(message)));
}

}  // namespace app_lib::commands
