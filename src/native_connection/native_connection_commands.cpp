/*
 * Connects the page's answer to the approval code: the handler checks the window's label, then
 * reads the flag, and sends back as JSON whether the answer was taken.
 */
#include "native_connection/native_connection_commands.hpp"

#include <array>

#include "frame/command_call.hpp"
#include "native_connection/approval.hpp"

namespace app_lib {

namespace {

using commands::CommandCall;
using commands::CommandKind;
using commands::CommandRow;

void connector_approve(CommandCall& call) {
  // The calling window is the injected argument, so it is checked before the page's one.
  if (!native_connection::approval_number(call.window().label()))
    return call.reply_error(native_connection::kNotApprovalWindow);
  auto approved = call.flag("approved");
  if (!approved) return call.reply_error(approved.message());
  auto taken = native_connection::connector_approve(call.window(), *approved, call.app());
  if (!taken) return call.reply_error(taken.message());
  // False is an ordinary reply, not an error: for example, an approval sooner than approve_after
  // was not taken.
  call.reply_json(nlohmann::json(*taken));
}

constexpr std::array kRows = {
    CommandRow{"connector_approve", CommandKind::AtOnce, &connector_approve},
};

}  // namespace

// The span stays valid because the array has static storage.
std::span<const CommandRow> native_connection_command_rows() { return kRows; }

}  // namespace app_lib
