// Reply proofs and the HTTP response of every connector answer. A verified request's reply
// carries X-Folvendrix-Proof: HMAC-SHA-256 under the pair's key of the nonce, the status,
// (version 2) the content type and the body digest, so the extension can tell that the
// answer comes from the desktop it paired with, unchanged.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "connector_pairing/proof.hpp"
#include "connector_transport/connector_reply.hpp"

namespace app_lib::connector {

// A reply as it goes out: the status line and the header fields, ending with the empty line,
// then the body. Written once, sent as it is.
struct ConnectorResponse {
  std::uint16_t status = 0;
  std::string head;
  std::vector<std::uint8_t> body;
};

inline constexpr const char* kProofHeader = "X-Folvendrix-Proof";

struct ProofContext {
  int version = 1;                            // 1 or 2
  std::string nonce;                          // the request's x-folvendrix-nonce
  std::string key;                            // the pair's key, 64 hex digits
  std::shared_ptr<const ProofSigner> signer;  // that key made ready, when the pair has it
};

// label, nonce, status, body digest
std::string proof_text_v1(std::string_view nonce, const ConnectorReply& reply);
// label, nonce, status, first content-type value (any case; empty when none), body digest
std::string proof_text_v2(std::string_view nonce, const ConnectorReply& reply);

// The reply with the proof appended as its last header. `now` is the Date's.
ConnectorResponse sign_connector_response(ConnectorReply reply, const ProofContext& proof,
                                          std::time_t now = std::time(nullptr));

// The reply without a proof: "HTTP/1.1", the status and its reason, then Content-Length (none
// for 1xx, 204 and 304) and Date, Cache-Control "no-store", Connection "close" and the reply's
// own headers in order, each value without the spaces and tabs at its ends, so the proof of a
// proved reply is the last line of the head.
ConnectorResponse connector_response_headers(ConnectorReply reply, std::time_t now = std::time(nullptr));

}  // namespace app_lib::connector
