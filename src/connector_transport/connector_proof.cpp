#include "connector_transport/connector_proof.hpp"

#include <array>
#include <ctime>

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/field.hpp>

#include "base/digest.hpp"
#include "connector_pairing/proof.hpp"
#include "connector_pairing/proof_labels.hpp"

namespace app_lib::connector {

namespace http = boost::beast::http;

namespace {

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
    if (!text.empty()) text += '\n';
    text += part;
  }
  return text;
}

// IMF-fixdate, as HTTP writes dates, into the caller's buffer.
boost::beast::string_view http_date(std::array<char, 64>& buffer) {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  const std::size_t n = std::strftime(buffer.data(), buffer.size(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return {buffer.data(), n};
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

HttpResponse sign_connector_response(ConnectorReply reply, const ProofContext& proof) {
  const std::string text = proof.version == 2 ? proof_text_v2(proof.nonce, reply) : proof_text_v1(proof.nonce, reply);
  reply.headers.emplace_back(kProofHeader, sign_proof(proof.key, text));
  return connector_response_headers(std::move(reply));
}

HttpResponse connector_response_headers(ConnectorReply reply) {
  HttpResponse response;
  response.version(11);
  response.result(reply.status);
  const bool no_length = reply.status < 200 || reply.status == 204 || reply.status == 304;
  if (!no_length) response.insert(http::field::content_length, std::to_string(reply.body.size()));
  std::array<char, 64> date{};
  response.insert(http::field::date, http_date(date));
  response.insert(http::field::cache_control, "no-store");
  response.insert(http::field::connection, "close");
  for (auto& [name, value] : reply.headers) response.insert(name, value);
  response.body() = std::move(reply.body);
  return response;
}

}  // namespace app_lib::connector
