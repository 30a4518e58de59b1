/*
 * Turns a finished ConnectorReply into the head and body that go on the wire, with or without a
 * proof. The signing path first joins a label, the nonce, the status, the content type in version
 * 2 and the body digest into one text, computes the proof over it, and only then moves the reply
 * into write_response. The plain path goes there directly with an empty proof, which leaves the
 * proof header out. No state is kept between calls, and the body is moved through, not copied.
 */
#include "connector_transport/connector_proof.hpp"

#include <array>
#include <charconv>

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/status.hpp>

#include "base/digest.hpp"
#include "connector_pairing/proof.hpp"
#include "connector_pairing/proof_labels.hpp"

namespace app_lib::connector {

namespace {

// The first match decides, so a repeated Content-Type adds nothing to the proof text. The view
// points into the reply, which must outlive it.
std::string_view first_content_type(const ConnectorReply& reply) {
  for (const auto& [name, value] : reply.headers)
    if (boost::beast::iequals(name, "content-type")) return value;
  return {};
}

std::string lines(std::initializer_list<std::string_view> parts) {
  std::size_t size = parts.size();
  for (std::string_view part : parts) size += part.size();
  std::string text;
  text.reserve(size);
  for (std::string_view part : parts) {
    // Tests the text so far, not the part, so an empty content type still keeps its line: status
    // "200" and no type give "200\n\n" before the digest.
    if (!text.empty()) text += '\n';
    text += part;
  }
  return text;
}

// IMF-fixdate, as HTTP writes dates, into the caller's buffer.
std::string_view http_date(std::time_t now, std::array<char, 64>& buffer) {
  std::tm parts{};
  gmtime_r(&now, &parts);
  const std::size_t n = std::strftime(buffer.data(), buffer.size(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return {buffer.data(), n};
}

// Without the spaces and tabs at either end, as HTTP reads a field value.
std::string_view field_value(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  return value;
}

void add_field(std::string& head, std::string_view name, std::string_view value) {
  head.append(name).append(": ").append(value).append("\r\n");
}

ConnectorResponse write_response(ConnectorReply reply, std::string_view proof, std::time_t now) {
  // The reason as HTTP libraries write it for the code ("<unknown-status>" for one without).
  const auto beast_reason = boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(reply.status));
  const std::string_view reason(beast_reason.data(), beast_reason.size());
  const bool no_length = reply.status < 200 || reply.status == 204 || reply.status == 304;
  // Taken while the body is still in the reply, since it is moved out at the end. An empty body
  // gives "0", which is still sent; 24 characters are enough for the 20 digits of the largest
  // 64-bit size.
  std::array<char, 24> length{};
  const std::size_t length_size =
      no_length ? 0 : std::size_t(std::to_chars(length.begin(), length.end(), reply.body.size()).ptr - length.data());
  std::array<char, 64> date_buffer{};
  const std::string_view date = http_date(now, date_buffer);

  // One allocation for the whole head: the fixed lines fit in the slack.
  std::size_t size = 160 + reason.size() + date.size() + proof.size();
  // The 4 counts the ": " and the "\r\n" that add_field writes with each field.
  for (const auto& [name, value] : reply.headers) size += name.size() + value.size() + 4;

  ConnectorResponse response;
  response.status = reply.status;
  std::string& head = response.head;
  head.reserve(size);
  const unsigned code = reply.status;
  // Three digits whatever the value, as a status line needs: 404 gives '4', '0', '4', and 99 would
  // give "099".
  const char digits[] = {char('0' + code / 100 % 10), char('0' + code / 10 % 10), char('0' + code % 10)};
  head.append("HTTP/1.1 ").append(digits, 3).append(" ").append(reason).append("\r\n");
  if (!no_length) add_field(head, "Content-Length", std::string_view(length.data(), length_size));
  add_field(head, "Date", date);
  add_field(head, "Cache-Control", "no-store");
  add_field(head, "Connection", "close");
  for (const auto& [name, value] : reply.headers) add_field(head, name, field_value(value));
  if (!proof.empty()) add_field(head, kProofHeader, proof);
  head.append("\r\n");
  response.body = std::move(reply.body);
  return response;
}

}  // namespace

std::string proof_text_v1(std::string_view nonce, const ConnectorReply& reply) {
  const std::string status = std::to_string(reply.status);
  const std::string digest = base::sha256_hex(reply.body);
  return lines({kResponseProofLabelV1, nonce, status, digest});
}

std::string proof_text_v2(std::string_view nonce, const ConnectorReply& reply) {
  const std::string status = std::to_string(reply.status);
  const std::string digest = base::sha256_hex(reply.body);
  return lines({kResponseProofLabelV2, nonce, status, first_content_type(reply), digest});
}

ConnectorResponse sign_connector_response(ConnectorReply reply, const ProofContext& proof, std::time_t now) {
  // Any version other than 2 gets the version 1 text. This must come before the move below,
  // because both texts hash the reply's body.
  const std::string text = proof.version == 2 ? proof_text_v2(proof.nonce, reply) : proof_text_v1(proof.nonce, reply);
  // The prepared signer is preferred; with none, the proof is computed from the key itself.
  const std::string signature = proof.signer ? proof.signer->sign(text) : sign_proof(proof.key, text);
  return write_response(std::move(reply), signature, now);
}

ConnectorResponse connector_response_headers(ConnectorReply reply, std::time_t now) {
  return write_response(std::move(reply), {}, now);
}

}  // namespace app_lib::connector
