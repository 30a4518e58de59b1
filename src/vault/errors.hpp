// How failures of the file system become the plain texts every library operation returns.
// Database failures have their own wording in vault/sqlite.hpp; both are passed on unchanged.
#pragma once

#include <string>
#include <system_error>

#include "base/guarded.hpp"
#include "base/result.hpp"

namespace app_lib::vault {

// The lock an earlier failed holder left refused; the same text the frame's Guarded uses.
inline constexpr const char* kPoisoned = kPoisonedLockMessage;

// A statement that had to return a row returned none.
inline constexpr const char* kNoRows = "Query returned no rows";

// The system's message for an error number, then " (os error N)":
// "No such file or directory (os error 2)".
std::string os_error_text(int error_number);
inline Error os_error(int error_number) { return make_error(os_error_text(error_number)); }
// The same for a std::filesystem failure; codes from other categories keep their own message.
Error fs_error(const std::error_code& ec);

}  // namespace app_lib::vault
