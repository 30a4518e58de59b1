// A stand-in for the browser extension in tests: it signs connector requests with a pairing
// code, sends them over a real loopback socket and checks the reply's proof, and it can send
// raw bytes (broken heads, repeats, stalls) and report exactly what came back.
//
// Signed use:
//   auto code = connector_client::parse_pairing_code(pairing_code_text);
//   connector_client::Request request;                 // GET /connector/handshake, proof v2
//   auto reply = connector_client::send_signed(port, code, request);
//   reply.status, reply.body, reply.json(), reply.proof_valid
//
// Tampering: sign() gives the Prepared request; change its fields, then send(port, prepared).
// The proof is checked against the nonce and key kept in the Prepared request.
//
// Raw use:
//   connector_client::RawConnection c(port);
//   c.send("GET / HTTP/1.1\r\n");                     // partial head
//   auto seen = c.read_until_close(std::chrono::seconds(7));   // seen.bytes, seen.closed
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace app_lib::testing::connector_client {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct PairingCode {
  std::string id;
  std::string key;
};
// "id:key" as connector_pair answers it; throws std::invalid_argument for anything else.
PairingCode parse_pairing_code(std::string_view code);

// A fresh nonce: 32 random lower-case hex digits.
std::string new_nonce();

struct Request {
  std::string method = "GET";
  std::string target = "/connector/handshake";  // path and query, sent and signed as is
  std::string body;
  std::optional<std::string> content_type;
  std::optional<std::string> metadata;                                // X-Metadata
  std::optional<std::string> proof_version = "2";                     // nullopt: header left out (v1 proof)
  std::optional<std::uint64_t> time;                                  // Unix seconds; default: now
  std::optional<std::string> nonce;                                   // default: new_nonce()
  std::optional<std::string> body_digest;                             // default: sha256_hex(body), lower case
  std::string origin = "chrome-extension://folvendrixconnectortest";  // empty: no Origin
  std::optional<std::string> host;                                    // default "127.0.0.1:<port>"
  Headers extra;                                                      // sent after the signed headers
};

// A signed request ready to send. Changing any field after sign() tampers with it.
struct Prepared {
  std::string method;
  std::string target;
  Headers headers;  // in sending order; Content-Length is added by to_bytes
  std::string body;
  // What the reply's proof is checked against.
  std::string nonce;
  std::string key;
  int proof_version = 2;
};
Prepared sign(const PairingCode& code, const Request& request, std::uint16_t port);
// The request's bytes: request line, headers, Content-Length (always), blank line, body.
std::string to_bytes(const Prepared& prepared);

struct Reply {
  int status = 0;
  Headers headers;  // names as the server wrote them, in order
  std::string body;
  bool proof_valid = false;  // an X-Folvendrix-Proof that verifies under the request's key

  // The first header of that name (any case), or "".
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
  std::vector<std::string> header_names() const;
  nlohmann::json json() const { return nlohmann::json::parse(body); }
};

// The first final (non-1xx) response in the bytes, or nullopt when they hold none complete.
std::optional<Reply> parse_reply(std::string_view bytes);

// Whether the reply's proof header is the proof of version 1 or 2 over nonce, status,
// (v2) content type and body digest under the key.
bool verify_reply_proof(const Reply& reply, std::string_view key, std::string_view nonce, int version);

// Sends and reads until the server closes (it closes after every response). Throws
// std::runtime_error when no complete response arrives within the limit.
Reply send(std::uint16_t port, const Prepared& prepared, std::chrono::milliseconds limit = std::chrono::seconds(20));
Reply send_signed(std::uint16_t port, const PairingCode& code, const Request& request);

// What came back over a raw connection.
struct RawResult {
  std::string bytes;
  bool closed = false;     // end of stream or reset seen
  bool reset = false;      // the peer reset the connection
  bool timed_out = false;  // still open when the limit passed
};

class RawConnection {
 public:
  // Connects to 127.0.0.1:port; throws std::runtime_error when it cannot.
  explicit RawConnection(std::uint16_t port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // False when the peer has gone.
  bool send(std::string_view bytes);
  // Everything read until the peer closes or the limit passes.
  RawResult read_until_close(std::chrono::milliseconds limit);
  // Ends the sending side (the peer reads end of stream); reading goes on.
  void shutdown_send();
  void close();

 private:
  int fd_ = -1;
};

// Connects, sends the bytes and reads until close or the limit.
RawResult raw_exchange(std::uint16_t port, std::string_view bytes,
                       std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace app_lib::testing::connector_client
