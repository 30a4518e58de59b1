// libsodium started once for the process, for the rooms that hash and sign with it.
#pragma once

namespace app_lib::base {

// Whether libsodium is usable; the first call starts it.
bool sodium_ready();

}  // namespace app_lib::base
