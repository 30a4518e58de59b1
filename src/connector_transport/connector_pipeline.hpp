// The request pipeline: one HTTP request from a connection in, exactly one response out.
// It refuses what does not come from a paired extension on this machine, establishes which
// paired browser sent the request, answers the handshake and unpair paths itself, keeps the
// save sessions of different browsers apart and hands the rest to the router.
//
// The connection (connector_service.cpp) drives the steps in this order:
//   admit_connector_request     checks, signature, proof version, handshake (on the worker)
//   request permit              tried without waiting; 429 when none is free
//   body                        read within its limit and time (413, 408)
//   complete_connector_request  digest, still paired, unpair, sessions, router (on the pool)
// Replies up to the proof-version check go out without a proof; from the handshake on every
// reply is proved with the pair's key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "connector_pairing/browser_connections.hpp"
#include "connector_transport/connector_proof.hpp"
#include "connector_transport/connector_reply.hpp"
#include "connector_transport/connector_request.hpp"

namespace app_lib::connector {

inline constexpr std::size_t kTranslatorBodyLimit = 1'024;
inline constexpr std::size_t kAttachmentBodyLimit = 105'906'176;  // 101 MiB
inline constexpr std::size_t kDefaultBodyLimit = 16'777'216;      // 16 MiB
inline constexpr std::size_t kMaxSessionIdBytesInBody = 256;

inline constexpr const char* kConnectThisBrowserReply = "Connect this browser in Folvendrix Library";
inline constexpr const char* kUpdateExtension =
    "Update the Folvendrix browser extension to match this version of Folvendrix Desktop";
inline constexpr const char* kConnectorBusy = "Connector busy; retry shortly";
inline constexpr const char* kOversizedBody = "Invalid or oversized body";
inline constexpr const char* kUploadTimedOut = "Upload timed out";
inline constexpr const char* kRequestChanged = "Request changed or browser revoked";
inline constexpr const char* kInvalidSession = "Invalid session";
inline constexpr const char* kCouldNotCompleteSave = "Could not complete save";

// A header field as the connection read it: the name in lower case, the value exactly as sent.
// Both view the connection's own storage, which outlives the admission.
using HeaderView = std::pair<std::string_view, std::string_view>;

// The refusal of a request that may not go on (OPTIONS, Host, Origin, method, protocol
// header), or nullopt. A value with any byte other than TAB or 0x20..0x7E counts as empty.
std::optional<ConnectorReply> check_connector_request(std::string_view method, std::span<const HeaderView> headers,
                                                      std::uint16_t port);

// "+" is a space, "%" and two hex digits a byte, any other "%" stays; invalid UTF-8 becomes
// U+FFFD.
std::string decode_query_component(std::string_view bytes);
// The path before the first "?", not decoded, and the decoded query (a later key wins).
std::pair<std::string, std::map<std::string, std::string>> parse_request_target(std::string_view target);
// The path-and-query of a request target as received: origin form unchanged, the path of an
// absolute form, "/" when there is none.
std::string request_target_text(std::string_view target);

// The largest body accepted for the path.
std::size_t body_limit_for(std::string_view path);

// A request whose signature checked out, waiting for its permit and body.
struct AdmittedRequest {
  Pair pair;
  ProofContext proof;
  std::string body_digest;  // as claimed in x-folvendrix-body
  std::string method;
  std::string path;
  std::map<std::string, std::string> query;
  HeaderList headers;
};

// Steps up to the handshake. A response ends the request (refusals, the handshake); an
// AdmittedRequest goes on to its permit and body, with its own copy of the headers (a value
// that is not all visible ASCII kept as the empty text).
std::variant<ConnectorResponse, AdmittedRequest> admit_connector_request(BrowserConnections& connections,
                                                                         std::uint16_t port, std::string_view method,
                                                                         std::string_view target,
                                                                         std::span<const HeaderView> headers);

// The proved reply to an admitted request that has to stop before its body is read.
ConnectorResponse proved_error(const AdmittedRequest& request, std::uint16_t status, std::string_view message);

// Steps after the body: digest, still paired, unpair, session namespacing, then the router.
// Blocks (the store, the handlers): runs on the blocking pool. Never fails.
ConnectorResponse complete_connector_request(const ConnectorRouter& route, BrowserConnections& connections,
                                             AdmittedRequest request, std::vector<std::uint8_t> body);

}  // namespace app_lib::connector
