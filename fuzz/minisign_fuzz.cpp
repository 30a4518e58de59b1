// The minisign public-key and signature readers on any file text, and the check of a package
// against whatever they read. The first byte chooses: 0 a key file, 1 a signature file (each
// handed over as base64 of the rest, as the feed and the build settings carry them), 2 and 3
// the same readers on the rest as the base64 text itself, 4 a key file, a signature file and
// a package separated by NUL bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "fuzz_text.hpp"
#include "updates/minisign.hpp"

using namespace app_lib;
using namespace app_lib::updates;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto rest = fuzz::as_text(data + 1, size - 1);
  switch (data[0] % 5) {
    case 0: (void)read_minisign_key(fuzz::base64(rest)); break;
    case 1: {
      const auto signature = read_minisign_signature(fuzz::base64(rest));
      if (signature) FUZZ_CHECK(rest.find(signature->trusted_comment) != std::string_view::npos);
      break;
    }
    case 2: (void)read_minisign_key(rest); break;
    case 3: (void)read_minisign_signature(rest); break;
    default: {
      const auto first = rest.find('\0');
      const auto second = first == std::string_view::npos ? first : rest.find('\0', first + 1);
      if (second == std::string_view::npos) return 0;
      const auto key = read_minisign_key(fuzz::base64(rest.substr(0, first)));
      const auto signature = read_minisign_signature(fuzz::base64(rest.substr(first + 1, second - first - 1)));
      if (!key || !signature) return 0;
      const auto package = rest.substr(second + 1);
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(package.data());
      (void)verify_minisign(key.value(), signature.value(), std::span(bytes, package.size()));
    }
  }
  return 0;
}
