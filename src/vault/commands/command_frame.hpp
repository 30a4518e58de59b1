// What every library command shares on its way from the page to its body and back:
//
//   1. the shared Vault taken from the frame's managed state (injected as "vault");
//   2. the page's arguments read by key in the command's order (the first fault replies);
//   3. the agreement check, for every library command but vault_list;
//   4. the body: on the blocking pool for work on files or the whole library, or in the
//      command's own task for a few statements;
//   5. one reply: the result as compact JSON (or raw bytes), or the message unchanged.
//
// A command's run function does 1 to 3 with the helpers here and hands its body to
// run_on_pool or run_in_task. A pool body that throws ends only its own call: the reply says
// the work failed, and the vault lock it held stays poisoned for every later call.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "frame/command_call.hpp"
#include "frame/runtime.hpp"
#include "vault/agreement.hpp"
#include "vault/listing.hpp"
#include "vault/records.hpp"
#include "vault/vault.hpp"

namespace app_lib::vault::command_frame {

using commands::CommandCall;

// A listing for a page that may hold an earlier one (vault/listing.hpp).
inline void send_value(CommandCall& call, ListingReply reply) {
  if (!reply.json) return call.reply_not_modified(std::move(reply.validator));
  call.reply_validated(std::move(reply.json), std::move(reply.validator));
}
// The empty result, replied as null.
struct Null {};

// The text of a body that ended abnormally instead of returning.
inline std::string failed_work_message(const std::string& what) {
  return "The library task failed unexpectedly: " + what;
}

// The shared Vault as the frame injects it.
inline Result<VaultHandle> injected_vault(const CommandCall& call) {
  auto state = call.state<VaultHandle>("vault");
  if (!state) return state.error();
  auto lock = (*state)->lock();
  if (!lock) return lock.error();
  return **lock;
}

// The agreement check; replies its message and returns false when the call must stop here.
inline bool agreement_accepted(CommandCall& call, Vault& vault) {
  auto accepted = vault::require_agreement(vault);
  if (!accepted) call.reply_error(accepted.message());
  return accepted.ok();
}

inline void send_value(CommandCall& call, Null) { call.reply_json_text("null"); }
inline void send_value(CommandCall& call, std::vector<std::uint8_t> bytes) { call.reply_bytes(std::move(bytes)); }
inline void send_value(CommandCall& call, const std::string& text) {
  std::string out;
  write_json_string(out, text);
  call.reply_json_text(std::move(out));
}
inline void send_value(CommandCall& call, std::uint64_t count) { call.reply_json_text(std::to_string(count)); }
// Any record with a write_json of its own.
template <class Record>
auto send_value(CommandCall& call, const Record& record)
    -> decltype(write_json(std::declval<std::string&>(), record), void()) {
  std::string out;
  write_json(out, record);
  call.reply_json_text(std::move(out));
}

template <class T>
void send_result(CommandCall& call, Result<T> result) {
  if (!result) return call.reply_error(result.message());
  send_value(call, std::move(result).value());
}
inline void send_result(CommandCall& call, Result<void> result) {
  if (!result) return call.reply_error(result.message());
  send_value(call, Null{});
}

// Runs body (returning a Result) on the runtime's blocking pool and answers from there, so
// no task thread waits for the disk. The call is taken over: use nothing of it afterwards.
template <class Body>
void run_on_pool(CommandCall& call, Body body) {
  auto held = std::make_shared<CommandCall>(std::move(call));
  auto job = [held, body = std::move(body)]() mutable {
    try {
      send_result(*held, body());
    } catch (const std::exception& e) { held->reply_error(failed_work_message(e.what())); } catch (...) {
      held->reply_error(failed_work_message("unknown failure"));
    }
  };
  // From here on only held answers the call.
  try {
    held->app().runtime().spawn_blocking(std::move(job));
  } catch (const std::exception& e) { held->reply_error(failed_work_message(e.what())); }
}

// Runs body in the command's own task and answers.
template <class Body>
void run_in_task(CommandCall& call, Body body) {
  send_result(call, body());
}

}  // namespace app_lib::vault::command_frame
