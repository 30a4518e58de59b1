/*
 * Connects the command table to the browser pairing functions. Each handler first obtains the
 * shared connections, then reads its text argument if it takes one, calls the matching connector
 * function and replies exactly once. The first step that fails ends the command with its own
 * message as the error reply.
 */
#include "connector/connector_commands.hpp"

#include <array>
#include <string>

#include "connector_pairing/browser_connections.hpp"
#include "frame/command_call.hpp"

namespace app_lib {

namespace {

using commands::CommandCall;
using commands::CommandKind;
using commands::CommandRow;
using connector::BrowserConnectionsHandle;

// The shared BrowserConnections as the frame injects it; missing when the connector did not
// start, which the dispatcher's own message says.
Result<BrowserConnectionsHandle> injected_connections(const CommandCall& call) {
  // Fails either when no such state is managed or when its lock cannot be taken; both errors go
  // back unchanged for the handler to report.
  auto state = call.state<BrowserConnectionsHandle>("state");
  if (!state) return state.error();
  auto lock = (*state)->lock();
  if (!lock) return lock.error();
  // Returned by value while the lock is still held; the lock ends with this function, so handlers
  // work through their own handle.
  return **lock;
}

void connector_status(CommandCall& call) {
  auto state = injected_connections(call);
  if (!state) return call.reply_error(state.message());
  auto status = connector::connector_status(**state);
  if (!status) return call.reply_error(status.message());
  std::string out;
  // The status is written as finished JSON text, hence reply_json_text rather than reply_json.
  connector::write_json(out, *status);
  call.reply_json_text(std::move(out));
}

void connector_pair(CommandCall& call) {
  auto state = injected_connections(call);
  if (!state) return call.reply_error(state.message());
  auto name = call.text("name");
  if (!name) return call.reply_error(name.message());
  auto code = connector::pair_browser(**state, *name, "");
  if (!code) return call.reply_error(code.message());
  call.reply_json(nlohmann::json(*code));
}

void connector_revoke(CommandCall& call) {
  auto state = injected_connections(call);
  if (!state) return call.reply_error(state.message());
  auto id = call.text("id");
  if (!id) return call.reply_error(id.message());
  auto revoked = connector::revoke_browser(**state, *id);
  if (!revoked) return call.reply_error(revoked.message());
  // Revoking has no result to report, so success is the JSON literal null.
  call.reply_json_text("null");
}

constexpr std::array kRows = {
    CommandRow{"connector_status", CommandKind::AtOnce, &connector_status},
    CommandRow{"connector_pair", CommandKind::AtOnce, &connector_pair},
    CommandRow{"connector_revoke", CommandKind::AtOnce, &connector_revoke},
};

}  // namespace

// The span points at a constexpr array with static storage, so it stays valid for the whole run.
std::span<const CommandRow> connector_command_rows() { return kRows; }

}  // namespace app_lib
