// Accepting the end-user agreement from the page: eula_accept stores the acceptance in the
// vault's settings (vault/agreement.hpp) and replies its status.
#pragma once

#include <span>
#include <string>

#include "frame/dispatcher.hpp"
#include "vault/agreement.hpp"

namespace app_lib::eula {

inline constexpr const char* kOutOfDate =
    "This license agreement is out of date. Restart Folvendrix and review the current version.";

}  // namespace app_lib::eula

namespace app_lib {
// eula_accept, for the program's command table.
std::span<const commands::CommandRow> eula_command_rows();
}  // namespace app_lib
