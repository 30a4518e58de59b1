/*
 * Takes a connector request from its headers to a reply in two halves, before and after the body
 * is read. admit_connector_request works on views of the headers, and its refusals go out
 * unsigned. What passes becomes an AdmittedRequest owning its data, and complete_connector_request
 * holds the body against the signed digest, looks the pair up again, replaces session ids with
 * per-pair digests and calls the router. The ProofContext made at admission travels with the
 * request, so later replies can be proved even once the pair is removed.
 */
#include "connector_transport/connector_pipeline.hpp"

#include <array>
#include <exception>
#include <tuple>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "base/ascii.hpp"
#include "base/digest.hpp"
#include "base/json_document.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "connector_pairing/proof.hpp"
#include "connector_transport/signed_request.hpp"

namespace app_lib::connector {

namespace {

constexpr std::string_view kHandshakePath = "/connector/handshake";
constexpr std::string_view kUnpairPath = "/connector/unpair";
constexpr std::string_view kAttachmentPath = "/connector/saveAttachment";
constexpr std::string_view kStandaloneAttachmentPath = "/connector/saveStandaloneAttachment";

// Headers whose repeats would let a request mean one thing to the check and another later.
constexpr std::array<std::string_view, 8> kSingleHeaders = {"host",
                                                            "x-folvendrix-client",
                                                            "x-folvendrix-time",
                                                            "x-folvendrix-nonce",
                                                            "x-folvendrix-body",
                                                            "x-folvendrix-signature",
                                                            "x-metadata",
                                                            "content-type"};

bool visible(std::string_view value) {
  // The unsigned type matters: bytes from 0x80 up then fail the upper bound instead of turning
  // negative where char is signed.
  for (unsigned char c : value)
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return false;
  return true;
}

// The value of the first field of that name, empty when it is not all visible; nullopt when
// there is none.
std::optional<std::string_view> first_field(std::span<const HeaderView> headers, std::string_view name) {
  // Field names arrive in lower case and are compared exactly, so `name` must be lower case too. A
  // value that is not visible counts as present but empty, which makes the Origin check refuse it
  // rather than treat the request as having no origin.
  for (const auto& [field, value] : headers)
    if (field == name) return visible(value) ? value : std::string_view();
  return std::nullopt;
}

std::string_view field_text(std::span<const HeaderView> headers, std::string_view name) {
  return first_field(headers, name).value_or(std::string_view());
}

ConnectorReply plain_error(std::uint16_t status, std::string_view message) {
  return connector_error_reply(status, message);
}

// 1 or 2, 0 for a value that names no version this program speaks.
int proof_version(std::span<const HeaderView> headers) {
  std::optional<std::string_view> value;
  for (const auto& [field, raw] : headers)
    if (field == "x-folvendrix-proof-version") {
      value = raw;
      break;
    }
  // No header, or one that is not visible, means version 1; a visible value that cannot be used
  // gives 0, which admission answers with 426.
  if (!value || !visible(*value)) return 1;
  // Four digits at most keep the number at 9999 or below, so it cannot overflow. Leading zeros are
  // accepted: "0002" is version 2.
  if (value->empty() || value->size() > 4) return 0;
  int number = 0;
  for (char c : *value) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number == 1 || number == 2 ? number : 0;
}

// The same pair and session give the same digest whether the id came in the query or in the JSON
// body, so the requests of one save still meet in the router. The pair id is a UUID and holds no
// colon, so the first colon marks where the session text begins.
std::string session_digest(const Pair& pair, std::string_view session) {
  std::string text = pair.id;
  text += ':';
  text += session;
  return base::sha256_hex(text);
}

}  // namespace

std::optional<ConnectorReply> check_connector_request(std::string_view method, std::span<const HeaderView> headers,
                                                      std::uint16_t port) {
  // A browser's CORS preflight is an OPTIONS request. Refusing it in any letter case keeps a web
  // page's cross-origin requests with custom headers from being sent at all.
  if (base::ascii_iequals(method, "options")) return plain_error(403, "Forbidden");

  // A page whose own domain name resolves to this machine still sends that name as Host, so only
  // the loopback names with the exact port pass, such as "localhost:23130". A missing Host reads
  // as empty and is refused.
  const std::string_view host = base::trim_white_space(field_text(headers, "host"));
  const std::string suffix = ":" + std::to_string(port);
  if (!base::ascii_iequals(host, "127.0.0.1" + suffix) && !base::ascii_iequals(host, "localhost" + suffix))
    return plain_error(403, "Forbidden host");

  // A request without an Origin passes this step; one that has it must come from a browser
  // extension, so an ordinary web origin is refused.
  if (const auto origin_field = first_field(headers, "origin")) {
    const std::string_view origin = base::trim_white_space(*origin_field);
    if (!origin.starts_with("chrome-extension://") && !origin.starts_with("moz-extension://") &&
        !origin.starts_with("safari-web-extension://"))
      return plain_error(403, "Forbidden origin");
  }

  if (method != "GET" && method != "POST") return plain_error(405, "Method not allowed");
  // Only the presence of the header counts; its value is not looked at.
  if (!first_field(headers, "x-zotero-connector-api-version"))
    return plain_error(403, "Missing X-Zotero-Connector-API-Version");
  return std::nullopt;
}

std::string decode_query_component(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    // Text such as "a%20b+c" becomes "a b c". A "%" with fewer than two characters after it, as in
    // "50%" or "%4", fails the bounds test and is copied as it stands.
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < bytes.size() && base::hex_digit_value(bytes[i + 1]) >= 0 &&
               base::hex_digit_value(bytes[i + 2]) >= 0) {
      out += char(base::hex_digit_value(bytes[i + 1]) << 4 | base::hex_digit_value(bytes[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  // The repair waits until all bytes are decoded, because one character can span several escapes:
  // "%C3%A9" is a single two-byte character, and neither byte is valid UTF-8 alone.
  return base::utf8_lossy(out);
}

std::pair<std::string, std::map<std::string, std::string>> parse_request_target(std::string_view target) {
  const std::size_t mark = target.find('?');
  std::pair<std::string, std::map<std::string, std::string>> parsed;
  parsed.first = std::string(target.substr(0, mark));
  if (mark == std::string_view::npos) return parsed;
  std::string_view rest = target.substr(mark + 1);
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view piece = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (piece.empty()) continue;
    // Pieces are split before they are decoded, so an escaped "&" or "=" stays part of its key or
    // value. The first "=" divides: "a=b=c" gives key "a" and value "b=c", while "a" alone gets an
    // empty value.
    const std::size_t equals = piece.find('=');
    std::string key = decode_query_component(piece.substr(0, equals));
    std::string value =
        equals == std::string_view::npos ? std::string() : decode_query_component(piece.substr(equals + 1));
    parsed.second.insert_or_assign(std::move(key), std::move(value));
  }
  return parsed;
}

std::string request_target_text(std::string_view target) {
  if (target.starts_with("/")) return std::string(target);
  const std::size_t scheme = target.find("://");
  if (scheme == std::string_view::npos) return "/";
  const std::string_view after = target.substr(scheme + 3);
  const std::size_t path = after.find_first_of("/?");
  if (path == std::string_view::npos) return "/";
  if (after[path] == '?') return "/" + std::string(after.substr(path));
  return std::string(after.substr(path));
}

std::size_t body_limit_for(std::string_view path) {
  // Paths are compared whole, so the caller must pass the path without its query; with one
  // attached, any path would get the default limit.
  if (path == "/connector/getTranslators" || path == "/connector/getTranslatorCode" ||
      path == "/connector/getTranslatorManifest")
    return kTranslatorBodyLimit;
  if (path == kAttachmentPath || path == kStandaloneAttachmentPath) return kAttachmentBodyLimit;
  return kDefaultBodyLimit;
}

std::variant<ConnectorResponse, AdmittedRequest> admit_connector_request(BrowserConnections& connections,
                                                                         std::uint16_t port, std::string_view method,
                                                                         std::string_view raw_target,
                                                                         std::span<const HeaderView> headers) {
  // The usual origin form is the target as received: no copy of it.
  std::string absolute_form;
  // target views either the caller's bytes or absolute_form, so that string has to live as long as
  // target is used.
  const std::string_view target =
      raw_target.starts_with("/") ? raw_target : std::string_view(absolute_form = request_target_text(raw_target));

  if (auto refused = check_connector_request(method, headers, port))
    return connector_response_headers(std::move(*refused));
  // This comes before the signature check, so the last-seen time also moves for an extension that
  // is not paired, as long as its request passed the checks above.
  mark_connector_seen(connections);

  for (std::string_view name : kSingleHeaders) {
    int seen = 0;
    for (const auto& field : headers)
      if (field.first == name) ++seen;
    if (seen > 1) return connector_response_headers(plain_error(400, "Duplicate header"));
  }

  const std::string_view client = field_text(headers, "x-folvendrix-client");
  const std::string_view time = field_text(headers, "x-folvendrix-time");
  const std::string_view nonce = field_text(headers, "x-folvendrix-nonce");
  const std::string_view digest = field_text(headers, "x-folvendrix-body");
  // Absent headers enter the signed text as empty. The body has not been read yet, so its claimed
  // digest stands in for it here, and complete_admitted later compares the real body with that
  // claim.
  const std::string text = signed_request_text(client, time, nonce, method, target, digest,
                                               field_text(headers, "content-type"), field_text(headers, "x-metadata"));
  const std::string_view signature = field_text(headers, "x-folvendrix-signature");

  auto pair = verify_connector_request(connections, client, time, nonce, text, signature);
  // Which check failed is nobody's business outside.
  if (!pair) return connector_response_headers(plain_error(401, kConnectThisBrowserReply));

  const int version = proof_version(headers);
  if (version == 0) return connector_response_headers(plain_error(426, kUpdateExtension));
  // Still served, but its proofs leave the reply's content type out: one line per such request.
  if (version == 1)
    spdlog::warn("[app_lib::connector_transport] Serving an older browser extension (proof v{}); it should update",
                 version);

  // The handshake's JSON never changes: written out rather than built for every request.
  if (target.substr(0, target.find('?')) == kHandshakePath && method == "GET")
    return sign_connector_response(connector_reply(200, "application/json", std::string_view(R"({"protocol":1})")),
                                   ProofContext{version, std::string(nonce), std::move(pair->key), pair->signer});

  AdmittedRequest admitted;
  // The key is copied, not moved as in the handshake branch, because the pair goes on with the
  // request and is_still_paired compares its key later. This line must stay ahead of the move of
  // *pair below.
  admitted.proof = ProofContext{version, std::string(nonce), pair->key, pair->signer};
  admitted.body_digest = std::string(digest);
  admitted.pair = std::move(*pair);

  admitted.method = std::string(method);
  std::tie(admitted.path, admitted.query) = parse_request_target(target);
  admitted.headers.reserve(headers.size());
  for (const auto& [name, value] : headers)
    admitted.headers.emplace_back(std::string(name), visible(value) ? std::string(value) : std::string());
  return admitted;
}

ConnectorResponse proved_error(const AdmittedRequest& request, std::uint16_t status, std::string_view message) {
  return sign_connector_response(connector_error_reply(status, message), request.proof);
}

namespace {

ConnectorResponse complete_admitted(const ConnectorRouter& route, BrowserConnections& connections,
                                    AdmittedRequest request, std::vector<std::uint8_t> body) {
  // The signature covered only the claimed digest, so this comparison is what ties the received
  // bytes to the signed request. It has to come before anything acts on the body.
  if (base::sha256_hex(body) != request.body_digest) return proved_error(request, 401, kRequestChanged);
  // The pair was looked up before the body was read, and an upload can take a while; a browser
  // revoked in the meantime is stopped here.
  if (!is_still_paired(connections, request.pair)) return proved_error(request, 401, kRequestChanged);

  if (request.path == kUnpairPath && request.method == "POST") {
    // After this the pair is no longer stored, yet the reply can still be proved, since
    // request.proof carries its own copy of the key.
    auto revoked = revoke_browser(connections, request.pair.id);
    if (!revoked) return proved_error(request, 500, revoked.message());
    return sign_connector_response(connector_json_reply(200, nlohmann::json{{"disconnected", true}}), request.proof);
  }

  // Each browser reaches only its own save sessions: ids are namespaced by the pair.
  if (auto session = request.query.find("sessionID"); session != request.query.end())
    session->second = session_digest(request.pair, session->second);
  // Attachment bodies go on unparsed and unchanged; for those two paths only a sessionID in the
  // query is replaced.
  if (request.path != kAttachmentPath && request.path != kStandaloneAttachmentPath) {
    auto parsed = base::parse_json_document(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    // A body that is not JSON, or is not an object, is no error here: it reaches the router as it
    // was sent.
    if (parsed && parsed->is_object()) {
      nlohmann::json& document = *parsed;
      if (auto session = document.find("sessionID"); session != document.end()) {
        if (!session->is_string()) return proved_error(request, 400, kInvalidSession);
        // This refers to the string inside the document. session_digest builds its whole result
        // before the assignment below replaces that string, so the reference is still good when it
        // is read.
        const auto& value = session->get_ref<const std::string&>();
        if (value.empty() || value.size() > kMaxSessionIdBytesInBody)
          return proved_error(request, 400, kInvalidSession);
        *session = session_digest(request.pair, value);
        // The replace handler turns invalid UTF-8 into U+FFFD, where the default one would throw.
        // The new text differs from the bytes the digest was checked against, so that check must
        // have run already.
        const std::string text = document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        body.assign(text.begin(), text.end());
      }
    }
  }

  // The parts are moved out of request, but request.proof is left in place because the reply still
  // has to be signed with it.
  ConnectorRequest routed{std::move(request.method), std::move(request.path), std::move(request.headers),
                          std::move(body), std::move(request.query)};
  return sign_connector_response(route(routed), request.proof);
}

}  // namespace

ConnectorResponse complete_connector_request(const ConnectorRouter& route, BrowserConnections& connections,
                                             AdmittedRequest request, std::vector<std::uint8_t> body) {
  // The copy is taken before request is moved into complete_admitted; after an exception, request
  // may be emptied and could not supply the key for the 500 reply.
  const ProofContext proof = request.proof;
  try {
    return complete_admitted(route, connections, std::move(request), std::move(body));
  } catch (...) {
    // Any step that failed abnormally (a handler, the digest, the store) ends only its own
    // request, and the client still gets its answer.
  }
  return sign_connector_response(connector_error_reply(500, kCouldNotCompleteSave), proof);
}

}  // namespace app_lib::connector
