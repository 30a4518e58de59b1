// Acceptance of the end-user agreement: the version built into the program, the two settings
// that record an acceptance, the command that stores it, and the check every library
// operation but the listing runs first.
#pragma once

#include <span>
#include <string>

#include "base/result.hpp"
#include "frame/dispatcher.hpp"
#include "vault/vault.hpp"

namespace app_lib::eula {

inline constexpr const char* kCurrentVersion = "2026-09-15";
inline constexpr const char* kVersionKey = "eula_version";
inline constexpr const char* kAcceptedAtKey = "eula_accepted_at";
inline constexpr const char* kNotAccepted = "Accept the Folvendrix Desktop license agreement to continue.";
inline constexpr const char* kOutOfDate =
    "This license agreement is out of date. Restart Folvendrix and review the current version.";

// The reply of eula_accept: {"eula_version":"2026-09-15","eula_accepted":true}.
struct AgreementStatus {
  std::string eula_version;
  bool eula_accepted = false;
};
void write_json(std::string& out, const AgreementStatus& status);

// Succeeds when the stored version is exactly the current one; otherwise kNotAccepted, or
// the settings read's own message. Takes the vault lock for its one read.
Result<void> require_agreement(vault::Vault& vault);

// Stores the current version, then the time of acceptance (whole seconds since 1970, "0"
// before it), as two separate writes, and reads the status back. Blocks on the database.
Result<AgreementStatus> record_eula_acceptance(const vault::VaultHandle& vault);

}  // namespace app_lib::eula

namespace app_lib {
// eula_accept, for the program's command table.
std::span<const commands::CommandRow> eula_command_rows();
}  // namespace app_lib
