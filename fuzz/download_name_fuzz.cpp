// A download's name from the page's x-file-name header: decoded as the page encoded it, then
// cleaned. Whatever the header holds, the name is one plain file in the Downloads folder, in
// whole UTF-8 and within the length limits, and cleaning it again gives such a name too.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "base/utf8.hpp"
#include "downloads/download_names.hpp"
#include "fuzz_check.hpp"
#include "fuzz_text.hpp"

using namespace app_lib;
using namespace app_lib::downloads;

namespace {

void check_clean(const std::string& name) {
  FUZZ_CHECK(base::is_utf8(name));
  FUZZ_CHECK(!name.empty() && name.size() <= 255 - 1 - 7);
  FUZZ_CHECK(name.front() != '.');
  FUZZ_CHECK(name.back() != '.' && name.back() != ' ');
  FUZZ_CHECK(name.find_first_of("/\\") == std::string::npos);
  for (unsigned char c : name) FUZZ_CHECK(c >= 0x20 && c != 0x7F);
  const auto parts = split_name(name);
  FUZZ_CHECK(parts.stem + parts.extension == name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = std::string(fuzz::as_text(data, size));
  const auto decoded = download_name_from_header({{"x-file-name", text}});
  FUZZ_CHECK(base::is_utf8(decoded));
  for (const auto& once : {clean_download_name(decoded), clean_download_name(text)}) {
    check_clean(once);
    check_clean(clean_download_name(once));
  }
  return 0;
}
