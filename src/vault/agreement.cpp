// Recording and checking acceptance of the end-user agreement in the vault's settings.
#include "vault/agreement.hpp"

#include <chrono>

#include "base/json_string.hpp"
#include "vault/settings.hpp"

namespace app_lib::vault {

void write_json(std::string& out, const AgreementStatus& status) {
  // The writer supplies the quotes around the version and escapes it, so the literals here must
  // not add their own.
  out += "{\"eula_version\":";
  base::write_json_string(out, status.eula_version);
  out += ",\"eula_accepted\":";
  out += status.eula_accepted ? "true" : "false";
  out += '}';
}

Result<void> require_agreement(vault::Vault& vault) {
  auto stored = vault::get_setting(vault, kAgreementVersionKey);
  if (!stored) return stored.error();
  // The texts must match exactly, so an acceptance of any other version, earlier or later, counts
  // as none.
  if (*stored != kAgreementVersion) return make_error(kAgreementNotAccepted);
  return {};
}

Result<AgreementStatus> record_eula_acceptance(const vault::VaultHandle& vault) {
  // The version goes first. It is the one key require_agreement looks at, so once this write
  // succeeds the agreement counts as accepted, even when storing the time below fails and the
  // caller gets an error.
  if (auto stored = vault::set_setting(*vault, kAgreementVersionKey, kAgreementVersion); !stored) return stored.error();
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  const std::string when = seconds < 0 ? "0" : std::to_string(seconds);
  if (auto stored = vault::set_setting(*vault, kAgreementAcceptedAtKey, when); !stored) return stored.error();
  auto read_back = vault::get_setting(*vault, kAgreementVersionKey);
  if (!read_back) return read_back.error();
  return AgreementStatus{kAgreementVersion, *read_back == kAgreementVersion};
}

}  // namespace app_lib::vault
