// The browser host's request reader on any bytes arriving on its standard input (a real pipe),
// with the checks the host applies to the value before it talks to the desktop.
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "browser_host/host.hpp"
#include "fuzz_check.hpp"
#include "native_connection/native_exchange.hpp"

using namespace app_lib;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // What one pipe buffer holds without a reader.
  if (size > 60'000) return 0;
  int fds[2];
  FUZZ_CHECK(::pipe(fds) == 0);
  FUZZ_CHECK(size == 0 || ::write(fds[1], data, size) == ssize_t(size));
  ::close(fds[1]);
  const auto request = browser_host::read_browser_request(fds[0]);
  ::close(fds[0]);
  if (!request) return 0;
  if (!request->is_object() || !browser_host::keys_allowed(request.value())) return 0;
  (void)native_connection::request_browser_field(request.value());
  (void)native_connection::request_install_field(request.value());
  return 0;
}
