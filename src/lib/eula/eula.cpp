// The agreement's command.
#include "lib/eula/eula.hpp"

#include <array>

#include "base/json_string.hpp"
#include "vault/commands/command_frame.hpp"

namespace app_lib::eula {

void write_json(std::string& out, const AgreementStatus& status) {
  out += "{\"eula_version\":";
  base::write_json_string(out, status.eula_version);
  out += ",\"eula_accepted\":";
  out += status.eula_accepted ? "true" : "false";
  out += '}';
}

}  // namespace app_lib::eula

namespace app_lib {

namespace {

using commands::CommandCall;
using commands::CommandKind;
using commands::CommandRow;
namespace frame_ = vault::command_frame;

void eula_accept(CommandCall& call) {
  auto vault = frame_::injected_vault(call);
  if (!vault) return call.reply_error(vault.message());
  auto version = call.text("version");
  if (!version) return call.reply_error(version.message());
  if (*version != eula::kCurrentVersion) return call.reply_error(eula::kOutOfDate);
  frame_::run_on_pool(call, [vault = *vault] { return eula::record_eula_acceptance(vault); });
}

constexpr std::array kRows = {
    CommandRow{"eula_accept", CommandKind::Task, &eula_accept},
};

}  // namespace

std::span<const CommandRow> eula_command_rows() { return kRows; }

}  // namespace app_lib
