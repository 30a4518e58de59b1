// GET requests of the update client through the HTTPS client (certificate checks always on):
// redirects followed at most ten in a row and only to https; a byte cap on the body; a time
// limit per request and an optional deadline of the caller's, checked while waiting. Here the
// client's outcomes become the update client's messages.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace app_lib::updates {

// Where requests go. The shipped program trusts the system's CAs only; a local-services build
// names the stand-in's CA file, and tests also send host names to loopback ports.
struct HttpTransport {
  std::string ca_file;
  std::vector<std::string> connect_to;  // libcurl's HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT
};

struct FetchOptions {
  std::string accept;
  std::string user_agent;
  std::chrono::milliseconds time_limit{std::chrono::minutes(2)};  // each request, redirects included
  std::chrono::milliseconds connect_limit{std::chrono::seconds(30)};
  std::uint64_t max_body = 0;
  // The caller's own limit; the request is abandoned soon after it passes.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // Each received chunk's length, with the announced total when there is one.
  std::function<void(std::size_t, std::optional<std::uint64_t>)> on_chunk;
  // When set, a 2xx body goes here instead of into FetchReply::body; false ends the request.
  std::function<bool(std::span<const std::uint8_t>)> on_body;
};

struct FetchReply {
  long status = 0;
  std::optional<std::uint64_t> content_length;
  std::vector<std::uint8_t> body;
  // Set when the answer began but its body could not be read to the end.
  std::optional<std::string> body_error;
};

inline constexpr int kMaxRedirects = 10;

// The final answer after redirects, or the error when none came (connection, TLS, protocol,
// a refused redirect, the time limit).
Result<FetchReply> http_get(const std::string& url, const FetchOptions& options, const HttpTransport& transport);

// "404 Not Found": the status with its standard reason phrase.
std::string status_with_reason(long status);

}  // namespace app_lib::updates
