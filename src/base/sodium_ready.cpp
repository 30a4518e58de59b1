/*
 * Starts libsodium through a function-local static, so concurrent first callers wait for one
 * sodium_init and share its outcome.
 */
#include "base/sodium_ready.hpp"

#include <sodium.h>

namespace app_lib::base {

bool sodium_ready() {
  // sodium_init gives 1 when already initialised, so just negatives are failures.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace app_lib::base
