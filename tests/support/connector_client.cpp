/*
 * Plays the connector's side of the signed HTTP exchange for tests, over plain loopback sockets. A
 * pairing code is split into id and key, sign() turns a Request into a Prepared with its headers
 * and signature, and to_bytes() writes that out for a RawConnection. The answer is read until the
 * peer closes, parsed, and its proof checked with the key, nonce and version that Prepared carried
 * along. Signing and sending are separate steps, so a test can alter a signed request before it
 * goes out, or skip both and send raw bytes.
 */
#include "support/connector_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include "base/digest.hpp"
#include "connector_pairing/proof.hpp"
#include "connector_pairing/proof_labels.hpp"

namespace app_lib::testing::connector_client {

namespace http = boost::beast::http;

namespace {

// Compares header names without regard to case. The casts matter because std::tolower is undefined
// for negative values, which a plain char above 127 can be.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::uint64_t unix_now() {
  return std::uint64_t(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

}  // namespace

// A code is 36 characters of id, a colon and 64 characters of key: 36 + 1 + 64 = 101. Length and
// the place of the first colon are checked, but not which characters the two parts hold.
PairingCode parse_pairing_code(std::string_view code) {
  const std::size_t colon = code.find(':');
  if (code.size() != 101 || colon != 36) throw std::invalid_argument("not a pairing code: " + std::string(code));
  return PairingCode{std::string(code.substr(0, 36)), std::string(code.substr(37))};
}

// Sixteen random bytes written as 32 lower-case hex digits. It throws when OpenSSL has no
// randomness to give, so a test does not go on with a predictable nonce.
std::string new_nonce() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes");
  return base::hex_lower(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

// The signed text and the headers are filled from the same local values, so by default they agree.
// The optional fields of Request replace single values before signing, which lets a test send,
// say, an old time or a wrong body digest under a signature that is itself correct.
Prepared sign(const PairingCode& code, const Request& request, std::uint16_t port) {
  Prepared prepared;
  prepared.method = request.method;
  prepared.target = request.target;
  prepared.body = request.body;
  prepared.nonce = request.nonce.value_or(new_nonce());
  prepared.key = code.key;
  // Up to four digits with leading zeros, as the desktop reads the header; anything else is 1.
  prepared.proof_version = 1;
  // The checks run before std::stoi, which would throw on text without digits or on a number too
  // large. "2" and "0002" give version 2, while "00002", "2x" and "3" give 1. The version chosen
  // here decides how the reply's proof is checked later.
  if (request.proof_version && !request.proof_version->empty() && request.proof_version->size() <= 4 &&
      request.proof_version->find_first_not_of("0123456789") == std::string::npos &&
      std::stoi(*request.proof_version) == 2)
    prepared.proof_version = 2;

  const std::string time = std::to_string(request.time.value_or(unix_now()));
  const std::string digest = request.body_digest.value_or(base::sha256_hex(request.body));
  // An absent content type or metadata is signed as an empty line, though its header is left out
  // below. The line has to stay, or the fields after it would move up and the signature would no
  // longer match.
  const std::string content_type = request.content_type.value_or("");
  const std::string metadata = request.metadata.value_or("");
  // The request label and the nine lines, as the desktop reads them.
  std::string text(connector::kRequestProofLabel);
  // The order is part of the signature. The newline goes before each field, so the text does not
  // end with one.
  for (std::string_view line : {std::string_view(code.id), std::string_view(time), std::string_view(prepared.nonce),
                                std::string_view(request.method), std::string_view(request.target),
                                std::string_view(digest), std::string_view(content_type), std::string_view(metadata)}) {
    text += '\n';
    text += line;
  }

  auto& h = prepared.headers;
  h.emplace_back("Host", request.host.value_or("127.0.0.1:" + std::to_string(port)));
  if (!request.origin.empty()) h.emplace_back("Origin", request.origin);
  h.emplace_back("X-Zotero-Connector-API-Version", "3");
  h.emplace_back("X-Folvendrix-Client", code.id);
  h.emplace_back("X-Folvendrix-Time", time);
  h.emplace_back("X-Folvendrix-Nonce", prepared.nonce);
  h.emplace_back("X-Folvendrix-Body", digest);
  h.emplace_back("X-Folvendrix-Signature", connector::sign_proof(code.key, text));
  // Sent exactly as the test gave it, even where the value was read as version 1 above.
  if (request.proof_version) h.emplace_back("X-Folvendrix-Proof-Version", *request.proof_version);
  if (request.content_type) h.emplace_back("Content-Type", *request.content_type);
  if (request.metadata) h.emplace_back("X-Metadata", *request.metadata);
  // Extra headers come last and are not signed. They do not replace a header of the same name;
  // both are sent.
  for (const auto& header : request.extra) h.push_back(header);
  return prepared;
}

// The length is counted from the body as it is now, while the digest header dates from signing. A
// body changed after sign() is therefore framed correctly but no longer matches its digest.
std::string to_bytes(const Prepared& prepared) {
  std::string out = prepared.method + " " + prepared.target + " HTTP/1.1\r\n";
  for (const auto& [name, value] : prepared.headers) out += name + ": " + value + "\r\n";
  out += "Content-Length: " + std::to_string(prepared.body.size()) + "\r\n\r\n";
  out += prepared.body;
  return out;
}

// Returns the first field of that name. A missing header and an empty one both give an empty
// string; has_header tells them apart.
std::string Reply::header(std::string_view name) const {
  for (const auto& [field, value] : headers)
    if (iequals(field, name)) return value;
  return {};
}

bool Reply::has_header(std::string_view name) const {
  for (const auto& header : headers)
    if (iequals(header.first, name)) return true;
  return false;
}

std::vector<std::string> Reply::header_names() const {
  std::vector<std::string> names;
  for (const auto& header : headers) names.push_back(header.first);
  return names;
}

// Returns the first final response in the bytes, or nothing if they are malformed or end too
// early. Each pass of the loop parses one message with a new parser, since a Beast parser handles
// a single message.
std::optional<Reply> parse_reply(std::string_view bytes) {
  while (!bytes.empty()) {
    http::response_parser<http::string_body> parser;
    parser.eager(true);
    // Lifts Beast's default limit on response bodies, so that a large reply is not taken for a
    // broken one.
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    boost::system::error_code ec;
    std::size_t used = 0;
    while (used < bytes.size() && !parser.is_done()) {
      const std::size_t n = parser.put(boost::asio::buffer(bytes.data() + used, bytes.size() - used), ec);
      // Running out of input is not yet an error: whether the message is complete without more
      // bytes is settled by put_eof below.
      if (ec == http::error::need_more) break;
      if (ec) return std::nullopt;
      used += n;
      if (n == 0) break;
    }
    if (!parser.is_done()) {
      // A body that runs to the end of the stream.
      parser.put_eof(ec);
      // A body without a declared length is complete at the end of the stream, while one that is
      // shorter than its Content-Length fails here.
      if (ec || !parser.is_done()) return std::nullopt;
    }
    const auto& message = parser.get();
    // Interim answers such as 100 Continue are cut off the front and the search goes on behind
    // them. If nothing follows, the result is empty.
    if (message.result_int() >= 100 && message.result_int() < 200) {
      bytes.remove_prefix(used);
      continue;
    }
    Reply reply;
    reply.status = int(message.result_int());
    for (const auto& field : message)
      reply.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    reply.body = message.body();
    return reply;
  }
  return std::nullopt;
}

// Rebuilds the text the desktop should have signed: label, nonce, status and body digest, with the
// content type before the digest in version 2. The digest is computed from the body received, so a
// changed body fails the check. The nonce is the request's own, which ties the reply to that
// request.
bool verify_reply_proof(const Reply& reply, std::string_view key, std::string_view nonce, int version) {
  if (!reply.has_header("X-Folvendrix-Proof")) return false;
  const std::string status = std::to_string(reply.status);
  const std::string digest = base::sha256_hex(reply.body);
  std::string text(version == 2 ? connector::kResponseProofLabelV2 : connector::kResponseProofLabelV1);
  text += '\n';
  text.append(nonce);
  text += '\n' + status;
  if (version == 2) text += '\n' + reply.header("Content-Type");
  text += '\n' + digest;
  return connector::verify_proof(key, text, reply.header("X-Folvendrix-Proof"));
}

Reply send(std::uint16_t port, const Prepared& prepared, std::chrono::milliseconds limit) {
  RawConnection connection(port);
  connection.send(to_bytes(prepared));
  // The result of the send is not looked at, because a server may answer and close before it has
  // read everything; what counts is whether a complete reply arrived. A peer that keeps the
  // connection open costs the full limit, but its reply is still parsed.
  const RawResult seen = connection.read_until_close(limit);
  auto reply = parse_reply(seen.bytes);
  if (!reply)
    throw std::runtime_error("no complete reply (" + std::to_string(seen.bytes.size()) + " bytes" +
                             (seen.timed_out ? ", timed out" : "") + (seen.reset ? ", reset" : "") + ")");
  // A bad proof is recorded, not thrown, so that tests can expect replies without a valid one.
  reply->proof_valid = verify_reply_proof(*reply, prepared.key, prepared.nonce, prepared.proof_version);
  return *reply;
}

Reply send_signed(std::uint16_t port, const PairingCode& code, const Request& request) {
  return send(port, sign(code, request, port));
}

RawConnection::RawConnection(std::uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // errno is saved before the socket is closed, as closing may overwrite it. The socket has to
    // be closed here because the destructor does not run for an object whose constructor throws.
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    throw std::runtime_error(std::string("connect failed: ") + std::strerror(error));
  }
  // Turns off Nagle's algorithm, so small pieces sent one by one leave without waiting for earlier
  // ones to be acknowledged.
  const int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

RawConnection::~RawConnection() { close(); }

bool RawConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE would end the
    // test process. A send may take only part of the bytes, so the loop goes on with the rest.
    // When it returns false, some of them may already be out.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(std::size_t(n));
  }
  return true;
}

RawResult RawConnection::read_until_close(std::chrono::milliseconds limit) {
  RawResult result;
  // The deadline is fixed once, so a peer that sends a little at a time cannot stretch the wait
  // beyond the limit.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[16384];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // On a timeout the bytes read so far are still returned. Less than a whole millisecond left
    // rounds down to 0 and counts as over.
    if (left.count() <= 0) {
      result.timed_out = true;
      return result;
    }
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, int(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // Nothing to read yet, or poll failed: the check at the top of the loop decides when to give
    // up.
    if (ready <= 0) continue;
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n > 0) {
      result.bytes.append(buffer, std::size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // An orderly end (n is 0) and a failed read both count as closed; reset is set for ECONNRESET
    // alone, so tests can tell the two endings apart.
    result.closed = true;
    result.reset = n < 0 && errno == ECONNRESET;
    return result;
  }
}

// Closes the sending half only: the peer sees the end of the request, and its answer can still be
// read.
void RawConnection::shutdown_send() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

// May be called again, and is, by the destructor: setting fd_ to -1 keeps a second call from
// closing a descriptor number that has since been reused.
void RawConnection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Sends the bytes as given, without signing or parsing, for input that sign() could not produce.
RawResult raw_exchange(std::uint16_t port, std::string_view bytes, std::chrono::milliseconds limit) {
  RawConnection connection(port);
  connection.send(bytes);
  return connection.read_until_close(limit);
}

}  // namespace app_lib::testing::connector_client
