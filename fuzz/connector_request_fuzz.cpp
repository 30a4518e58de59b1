// Unsigned connector requests: any bytes as a client's whole request, arriving in reads of a
// size the first byte picks. Whatever they hold, a head that reads gets exactly one response,
// and nothing unsigned reaches the router.
#include <cstddef>
#include <cstdint>

#include "connector_exchange.hpp"
#include "fuzz_text.hpp"

using namespace app_lib;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::ConnectorRig rig;
  if (size == 0) return 0;
  rig.next_request();
  const auto outcome = rig.exchange(fuzz::as_text(data + 1, size - 1), std::size_t(data[0]) + 1);
  FUZZ_CHECK(!outcome.routed);
  FUZZ_CHECK(!outcome.head_read || outcome.response);
  if (outcome.response) FUZZ_CHECK(outcome.response->status >= 400);
  return 0;
}
