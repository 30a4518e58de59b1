// Recording and checking acceptance of the end-user agreement in the vault's settings.
#include "vault/agreement.hpp"

#include <chrono>

#include "vault/settings.hpp"

namespace app_lib::eula {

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
