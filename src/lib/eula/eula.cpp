// The agreement's command.
#include "lib/eula/eula.hpp"

#include <array>

#include "vault/commands/command_frame.hpp"

namespace app_lib {

namespace {

using commands::CommandCall;
using commands::CommandKind;
using commands::CommandRow;
namespace frame_ = vault::command_frame;

// Both checks come before any work is queued, so a missing vault or version is answered at once
// with its own message.
void eula_accept(CommandCall& call) {
  auto vault = frame_::injected_vault(call);
  if (!vault) return call.reply_error(vault.message());
  auto version = call.text("version");
  if (!version) return call.reply_error(version.message());
  // Only an acceptance that names exactly kAgreementVersion is stored; a page still showing
  // another text gets kOutOfDate.
  if (*version != vault::kAgreementVersion) return call.reply_error(eula::kOutOfDate);
  // The handle is captured by value, so the work does not depend on this function's locals.
  frame_::run_on_pool(call, [vault = *vault] { return vault::record_eula_acceptance(vault); });
}

constexpr std::array kRows = {
    CommandRow{"eula_accept", CommandKind::Task, &eula_accept},
};

}  // namespace

std::span<const CommandRow> eula_command_rows() { return kRows; }

}  // namespace app_lib
