// The bridge file as the browser host reads it, from a private data folder: damaged files
// (first byte 0) and sealed files with any content (otherwise), so the record's reader is
// reached past the unsealing. A record read writes back as text that reads to the same record.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_check.hpp"
#include "native_connection/bridge.hpp"
#include "platform/data_protection.hpp"

using namespace app_lib;
using namespace app_lib::native_connection;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A folder of its own for the user's key and the bridge file, never the user's own.
  static char folder[] = "/tmp/folvendrix-fuzz-bridge-XXXXXX";
  if (::mkdtemp(folder) == nullptr) std::abort();
  ::setenv("LOCALAPPDATA", folder, 1);
  ::setenv("HOME", folder, 1);
  const auto dir = app_data_folder();
  FUZZ_CHECK(dir);
  std::filesystem::create_directories(dir.value());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::vector<std::uint8_t> content(data + 1, data + size);
  if (data[0] != 0) {
    auto sealed = platform::seal_for_user(std::move(content));
    FUZZ_CHECK(sealed);
    content = std::move(*sealed);
  }
  const auto path = bridge_path();
  FUZZ_CHECK(path);
  FUZZ_CHECK(write_private_file(path.value(), content));
  const auto bridge = read_bridge();
  if (!bridge) return 0;
  const auto again = parse_bridge(bridge_json(bridge.value()));
  FUZZ_CHECK(again);
  FUZZ_CHECK(again->pipe == bridge->pipe && again->key == bridge->key);
  return 0;
}
