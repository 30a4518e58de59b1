/*
 * Converts between frame bodies and JSON values, folding the different parse and encoding failures
 * into fixed messages. The length prefix is handled by the stream templates that call these
 * functions.
 */
#include "native_connection/native_frame.hpp"

#include <string_view>

#include "base/json_document.hpp"
#include "base/utf8.hpp"

namespace app_lib::native_connection {

Result<nlohmann::json> parse_frame_body(std::span<const std::uint8_t> body) {
  const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  if (!base::is_utf8(text)) return make_error(kFrameInvalid);
  auto value = base::parse_json_document(text);
  if (!value) return make_error(kFrameInvalid);
  return std::move(*value);
}

Result<std::string> frame_text(const nlohmann::json& value) {
  std::string text;
  try {
    text = value.dump();
  } catch (const nlohmann::json::exception&) { return make_error(kFrameInvalid); }
  // The limit counts bytes, not characters: 4096 pass, 4097 do not.
  if (text.size() > kFrameLimit) return make_error(kFrameTooLarge);
  return text;
}

}  // namespace app_lib::native_connection
