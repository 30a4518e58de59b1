// Reply proofs and the HTTP response of every connector answer. A verified request's reply
// carries X-Folvendrix-Proof: HMAC-SHA-256 under the pair's key of the nonce, the status,
// (version 2) the content type and the body digest, so the extension can tell that the
// answer comes from the desktop it paired with, unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/vector_body.hpp>

#include "connector_transport/connector_reply.hpp"

namespace app_lib::connector {

using HttpResponse = boost::beast::http::response<boost::beast::http::vector_body<std::uint8_t>>;

inline constexpr const char* kProofHeader = "X-Folvendrix-Proof";

struct ProofContext {
  int version = 1;    // 1 or 2
  std::string nonce;  // the request's x-folvendrix-nonce
  std::string key;    // the pair's key, 64 hex digits
};

// label, nonce, status, body digest
std::string proof_text_v1(std::string_view nonce, const ConnectorReply& reply);
// label, nonce, status, first content-type value (any case; empty when none), body digest
std::string proof_text_v2(std::string_view nonce, const ConnectorReply& reply);

// The reply with the proof appended as its last header, as an HTTP response.
HttpResponse sign_connector_response(ConnectorReply reply, const ProofContext& proof);

// The reply as an HTTP response without a proof: Content-Length (none for 1xx, 204 and 304)
// and Date first, then Cache-Control "no-store", Connection "close" and the reply's own
// headers in order, so the proof of a proved reply is the last line of the head.
HttpResponse connector_response_headers(ConnectorReply reply);

}  // namespace app_lib::connector
