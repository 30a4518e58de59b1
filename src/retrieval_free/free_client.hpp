// The free-source client: every request of the free-copy phase goes through it, on the HTTPS
// client's strict settings. Addresses come from outside records, so each connection is pinned
// to a public address and its peer checked again as the socket opens; proxies are off,
// redirects are followed by hand with every hop judged by the free-copy rules, no compression
// is asked for or decoded, and bodies are read against a byte cap.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "https/public_addresses.hpp"

namespace app_lib::retrieval_free {

inline constexpr std::uint64_t kPdfBodyLimit = 52'428'800;
inline constexpr std::uint64_t kRecordBodyLimit = 5'242'880;
inline constexpr std::chrono::milliseconds kTotalTimeout{30'000};

// Fetch failure codes, recorded in a paper's free_try and never shown as messages.
inline constexpr const char* kUnreachable = "unreachable";
inline constexpr const char* kNotPdf = "not_pdf";
inline constexpr const char* kTooLarge = "too_large";
std::string http_code(long status);

// A body or the failure code; code is empty on success.
struct Fetched {
  std::vector<std::uint8_t> body;
  std::string code;
  long status = 0;  // the final answer's status, when one came
  bool ok() const { return code.empty(); }
};

struct FreeClientOptions {
  std::string contact;
  std::chrono::milliseconds total_timeout = kTotalTimeout;
  std::shared_ptr<const https::NetworkPolicy> policy = https::strict_network_policy();
  // Off: a redirect ends the request with its "http_N" code (the translator download does not
  // go where an answer points).
  bool follow_redirects = true;
};

class FreeClient {
 public:
  explicit FreeClient(FreeClientOptions options, std::string user_agent)
      : options_(std::move(options)), user_agent_(std::move(user_agent)) {}
  const std::string& user_agent() const { return user_agent_; }

  // One GET, redirects followed by hand, the body read against limit: a status outside 2xx
  // gives "http_N" unread, a declared or received length over the limit "too_large", and no
  // answer, a transport failure or a body that ends early "unreachable". Safe to call from
  // several threads at once.
  Fetched get(std::string_view url, std::string_view accept, std::uint64_t limit) const;

 private:
  FreeClientOptions options_;
  std::string user_agent_;
};

using FreeClientHandle = std::shared_ptr<const FreeClient>;

// The client with the strict policy; an error text when the contact makes no valid header.
Result<FreeClientHandle> build_free_client(std::string_view contact);
Result<FreeClientHandle> build_free_client(FreeClientOptions options);

// One attempt at a PDF: the bytes when the answer is a 2xx body starting "%PDF".
Fetched fetch_pdf(const FreeClient& client, std::string_view url);

}  // namespace app_lib::retrieval_free
