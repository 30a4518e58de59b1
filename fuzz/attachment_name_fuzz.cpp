// An uploaded attachment's name, from the X-Metadata header as the extension sends it: its
// title's encoded-words decoded, then the library's PDF file name made from it. Whatever the
// header holds, the name is one plain file name in whole UTF-8 that ends in ".pdf".
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "base/utf8.hpp"
#include "connector/attachment_names.hpp"
#include "connector/attachments.hpp"
#include "fuzz_check.hpp"
#include "fuzz_text.hpp"
#include "vault/pdf_file_name.hpp"

using namespace app_lib;

namespace {

void check_file_name(const std::string& name) {
  FUZZ_CHECK(base::is_utf8(name));
  FUZZ_CHECK(name.size() >= 5 && name.size() <= 154);
  FUZZ_CHECK(name.front() != '.' && name.front() != ' ');
  FUZZ_CHECK(name.find_first_of(std::string_view("/\\\0:*?\"<>|\n\r\t", 14)) == std::string::npos);
  std::string end = name.substr(name.size() - 4);
  for (char& c : end) c = char(std::tolower(static_cast<unsigned char>(c)));
  FUZZ_CHECK(end == ".pdf");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::as_text(data, size);
  // The title as it is, and the title as the header brings it.
  const auto decoded = connector::decode_encoded_words(text);
  FUZZ_CHECK(base::is_utf8(decoded));
  check_file_name(vault::sanitize_file_name(decoded));

  const connector::HeaderList headers{{"x-metadata", std::string(text)}};
  const auto read = connector::read_x_metadata(headers);
  const auto* metadata = std::get_if<nlohmann::json>(&read);
  if (metadata == nullptr || !metadata->is_object()) return 0;
  const auto title = metadata->find("title");
  if (title == metadata->end() || !title->is_string()) return 0;
  const auto from_header = connector::decode_encoded_words(title->get_ref<const std::string&>());
  FUZZ_CHECK(base::is_utf8(from_header));
  check_file_name(vault::sanitize_file_name(from_header));
  return 0;
}
