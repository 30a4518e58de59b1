// File-system failures as the library words them.
#include "vault/errors.hpp"

#include <cstring>

namespace app_lib::vault {

std::string os_error_text(int error_number) {
  char buffer[256];
  // The GNU form: returns the message, which may or may not live in the buffer.
  const char* message = ::strerror_r(error_number, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

Error fs_error(const std::error_code& ec) {
  if (ec.category() == std::generic_category() || ec.category() == std::system_category()) return os_error(ec.value());
  return make_error(ec.message());
}

}  // namespace app_lib::vault
