// Signed connector requests: the text a request's signature covers and the check that finds
// the paired browser, verifies the proof, holds the time window and refuses replays.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "connector_pairing/browser_connections.hpp"

namespace app_lib::connector {

inline constexpr std::uint64_t kRequestTimeWindow = 120;    // seconds either way
inline constexpr std::chrono::seconds kNonceLifetime{245};  // dropped at this age
inline constexpr std::size_t kMaxRememberedNonces = 20'000;

inline constexpr const char* kInvalidRequestTime = "Invalid request time";
inline constexpr const char* kRequestExpired = "Request expired or invalid";
inline constexpr const char* kConnectionUnavailable = "Connection unavailable";
inline constexpr const char* kConnectThisBrowser = "Connect this browser in Folvendrix Library";
inline constexpr const char* kUnverifiedBrowser = "Unverified browser";
inline constexpr const char* kRequestAlreadyUsed = "Request already used";
inline constexpr const char* kTooManyRequests = "Too many connector requests; retry shortly";

// The nine lines, joined by "\n" without one at the end: the request label, client, time,
// nonce, method, the target's path and query as received, body digest, content type and
// metadata header, each value exactly as sent.
std::string signed_request_text(std::string_view client, std::string_view time, std::string_view nonce,
                                std::string_view method, std::string_view target, std::string_view body_digest,
                                std::string_view content_type, std::string_view metadata);

// A copy of the matching pair, or the first failing check's text. A success consumes the
// nonce for that client whatever becomes of the request afterwards.
Result<Pair> verify_connector_request(BrowserConnections& state, std::string_view client, std::string_view time,
                                      std::string_view nonce, std::string_view text, std::string_view signature);

}  // namespace app_lib::connector
