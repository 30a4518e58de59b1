// Recording and checking acceptance of the end-user agreement in the vault's settings.
#include "lib/eula/eula.hpp"

#include <array>
#include <chrono>

#include "base/json_string.hpp"
#include "vault/command_frame.hpp"
#include "vault/settings.hpp"

namespace app_lib::eula {

void write_json(std::string& out, const AgreementStatus& status) {
  out += "{\"eula_version\":";
  base::write_json_string(out, status.eula_version);
  out += ",\"eula_accepted\":";
  out += status.eula_accepted ? "true" : "false";
  out += '}';
}

Result<void> require_agreement(vault::Vault& vault) {
  auto stored = vault::get_setting(vault, kVersionKey);
  if (!stored) return stored.error();
  if (*stored != kCurrentVersion) return make_error(kNotAccepted);
  return {};
}

Result<AgreementStatus> record_eula_acceptance(const vault::VaultHandle& vault) {
  if (auto stored = vault::set_setting(*vault, kVersionKey, kCurrentVersion); !stored) return stored.error();
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  const std::string when = seconds < 0 ? "0" : std::to_string(seconds);
  if (auto stored = vault::set_setting(*vault, kAcceptedAtKey, when); !stored) return stored.error();
  auto read_back = vault::get_setting(*vault, kVersionKey);
  if (!read_back) return read_back.error();
  return AgreementStatus{kCurrentVersion, *read_back == kCurrentVersion};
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
