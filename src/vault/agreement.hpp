// The end-user agreement as the library stores it: the version built into the program, the
// two settings that record an acceptance, and the check every library operation but the
// listing runs first (the commands, the connector's router and the watched folder alike).
#pragma once

#include <string>

#include "base/result.hpp"
#include "vault/vault.hpp"

namespace app_lib::vault {

inline constexpr const char* kAgreementVersion = "2026-09-15";
inline constexpr const char* kAgreementVersionKey = "eula_version";
inline constexpr const char* kAgreementAcceptedAtKey = "eula_accepted_at";
inline constexpr const char* kAgreementNotAccepted = "Accept the Folvendrix Desktop license agreement to continue.";

// What an acceptance left stored: the version written and whether it reads back as current.
struct AgreementStatus {
  std::string eula_version;
  bool eula_accepted = false;
};

// The reply of eula_accept: {"eula_version":"2026-09-15","eula_accepted":true}.
void write_json(std::string& out, const AgreementStatus& status);

// Succeeds when the stored version is exactly the current one; otherwise kAgreementNotAccepted, or
// the settings read's own message. Takes the vault lock for its one read.
Result<void> require_agreement(vault::Vault& vault);

// Stores the current version, then the time of acceptance (whole seconds since 1970, "0"
// before it), as two separate writes, and reads the status back. Blocks on the database.
Result<AgreementStatus> record_eula_acceptance(const vault::VaultHandle& vault);

}  // namespace app_lib::vault
