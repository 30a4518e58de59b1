/*
 * Builds replies in memory and looks up header values. The error builder goes through the JSON
 * one, and that through the text overload of connector_reply, which ends in the byte-vector
 * overload; the front headers are therefore set in one place.
 */
#include "connector_transport/connector_reply.hpp"

namespace app_lib::connector {

std::string_view visible_header(const HeaderList& headers, std::string_view lower_name) {
  for (const auto& [name, value] : headers) {
    // An exact comparison: a name passed or stored with capitals does not match.
    if (name != lower_name) continue;
    // The first field of that name settles the result: a bad byte in it gives the empty text even
    // if a later repeat is valid.
    for (unsigned char c : value)
      if (c != '\t' && (c < 0x20 || c > 0x7e)) return {};
    return value;
  }
  return {};
}

ConnectorReply connector_reply(std::uint16_t status, std::optional<std::string_view> content_type,
                               std::vector<std::uint8_t> body) {
  ConnectorReply reply;
  reply.status = status;
  reply.headers.reserve(4);  // these three and the proof
  reply.headers.emplace_back("X-Zotero-Version", kZoteroVersion);
  reply.headers.emplace_back("X-Folvendrix-Desktop", "1");
  if (content_type) reply.headers.emplace_back("Content-Type", std::string(*content_type));
  reply.body = std::move(body);
  return reply;
}

ConnectorReply connector_reply(std::uint16_t status, std::optional<std::string_view> content_type,
                               std::string_view body) {
  return connector_reply(status, content_type, std::vector<std::uint8_t>(body.begin(), body.end()));
}

ConnectorReply connector_json_reply(std::uint16_t status, const nlohmann::json& value) {
  std::string text;
  try {
    // Strict mode throws on text that is not valid UTF-8. The catch replaces only the body, so the
    // caller's status still goes out.
    text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception&) { text = "{}"; }
  return connector_reply(status, "application/json", text);
}

ConnectorReply connector_error_reply(std::uint16_t status, std::string_view message) {
  return connector_json_reply(status, nlohmann::json{{"error", std::string(message)}});
}

}  // namespace app_lib::connector
