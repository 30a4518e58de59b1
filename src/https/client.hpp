// The one HTTPS client of the program, on libcurl. Certificate checks are always on; what
// differs between its users are the settings below: an extra CA, where redirects may go, byte
// caps, time limits, and for addresses that come from outside the pinning to public peers
// (which also turns proxies off, since a proxy would resolve the name itself).
//
// Callers turn the outcomes into their own messages: nothing here is shown to the user as it is.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "https/public_addresses.hpp"
#include "url/whatwg_url.hpp"

namespace app_lib::https {

enum class Redirects {
  Off,        // a redirect is the answer, its target in Reply::location
  ByHand,     // each hop is asked of ClientOptions::judge
  HttpsOnly,  // followed while the target is https, at most ClientOptions::max_redirects in a row
};

// Whether to go on to next; chain holds the addresses asked so far, the first one included.
using RedirectJudge = std::function<bool(const url::Url& next, const std::vector<std::string>& chain)>;

bool is_redirect(long status);

struct ClientOptions {
  // A CA file trusted instead of the system's store; empty for the system's.
  std::string ca_file;
  // Connection targets in libcurl's "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT" form (tests and
  // local stand-ins only).
  std::vector<std::string> connect_to;
  // Set: every host is resolved through it, the connection pinned to its first address, the
  // peer of each socket judged again, proxies off, and its CA file (when it names one) trusted.
  std::shared_ptr<const NetworkPolicy> pinned;
  // Off: no compression asked for or decoded.
  bool decode_content = true;
  std::string user_agent;  // empty: none sent
  Redirects redirects = Redirects::Off;
  int max_redirects = 10;
  RedirectJudge judge;
  // The whole request, redirects included.
  std::chrono::milliseconds time_limit{std::chrono::minutes(2)};
  std::optional<std::chrono::milliseconds> connect_limit;
};

struct Request {
  std::string url;
  std::string accept;          // empty: none sent
  std::uint64_t max_body = 0;  // 0: no cap
  // Off: an answer outside 2xx ends at its headers, its body unread.
  bool read_error_bodies = true;
  // The caller's own limit; the request is abandoned soon after it passes.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // Each kept chunk's length, with the announced total when there is one.
  std::function<void(std::size_t, std::optional<std::uint64_t>)> on_chunk;
  // When set, a 2xx answer's body goes here piece by piece instead of into Reply::body (the
  // cap still counts it); false ends the transfer, and the reply then carries a body_error.
  std::function<bool(std::span<const std::uint8_t>)> on_body;
};

struct Reply {
  long status = 0;
  std::optional<std::uint64_t> content_length;
  std::vector<std::uint8_t> body;
  // A redirect's target when redirects are off.
  std::optional<std::string> location;
  // Set when the answer began but its body could not be read to the end: libcurl's reason.
  std::optional<std::string> body_error;
};

struct Failure {
  enum class Kind {
    Start,            // no request could be set up
    BadAddress,       // a pinned request's address is no https address with a host
    NoPeer,           // the policy found no address for the host
    Transport,        // no answer: connection, TLS, protocol (detail: libcurl's reason)
    TimeLimit,        // the time limit was spent before a hop began
    Deadline,         // the caller's deadline passed
    TooLarge,         // the declared or received body is over the cap
    RedirectRefused,  // the judge or the https rule said no (status: the redirect's)
    TooManyRedirects,
  };
  Kind kind;
  std::string url;  // the address of the hop that failed
  std::string detail;
  long status = 0;
};

using Outcome = std::variant<Reply, Failure>;

// One GET. Safe to call from several threads at once.
Outcome get(const Request& request, const ClientOptions& options);

// Sets libcurl up for the process, once; false when it cannot start.
bool library_ready();

}  // namespace app_lib::https
