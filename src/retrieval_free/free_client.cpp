/*
 * Builds the client for free copies and turns the outcome of each request into either a body or a
 * short failure code. build_free_client checks the options once, and get then sets up a fresh
 * request from them on every call. fetch_pdf adds the check that the bytes look like a PDF, so
 * callers need only test ok().
 */
#include "retrieval_free/free_client.hpp"

#include <algorithm>

#include "https/client.hpp"
#include "retrieval_free/address_rules.hpp"

namespace app_lib::retrieval_free {

std::string http_code(long status) { return "http_" + std::to_string(status); }

namespace {

// Refuses control characters except tab, so a contact holding a line break cannot start a header
// of its own. Bytes from 0x80 up pass.
bool valid_header_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char ch) {
    const auto u = static_cast<unsigned char>(ch);
    return (u < 0x20 && u != '\t') || u == 0x7f;
  });
}

}  // namespace

Fetched FreeClient::get(std::string_view start, std::string_view accept, std::uint64_t limit) const {
  https::ClientOptions client;
  client.pinned = options_.policy;
  client.decode_content = false;
  client.user_agent = user_agent_;
  client.time_limit = options_.total_timeout;
  client.redirects = options_.follow_redirects ? https::Redirects::ByHand : https::Redirects::Off;
  // Every hop goes through the rule for first addresses, so a public address cannot lead on to a
  // local name.
  client.judge = [](const url::Url& next, const std::vector<std::string>& chain) {
    return free_redirect_policy(next.href(), chain) == Redirect::Follow;
  };
  https::Request request;
  request.url = std::string(start);
  request.accept = std::string(accept);
  request.max_body = limit;
  request.read_error_bodies = false;

  https::Outcome outcome = https::get(request, client);
  if (auto* failed = std::get_if<https::Failure>(&outcome)) {
    if (failed->kind == https::Failure::Kind::TooLarge) return {{}, kTooLarge};
    // The code carries the status of the redirect that was refused, for example "http_302".
    if (failed->kind == https::Failure::Kind::RedirectRefused) return {{}, http_code(failed->status)};
    return {{}, kUnreachable};
  }
  auto& reply = std::get<https::Reply>(outcome);
  // A transport failure, the time-out or fewer bytes than declared: the body is not whole.
  if (reply.body_error) return {{}, kUnreachable};
  if (reply.status >= 200 && reply.status <= 299) return {std::move(reply.body), {}, reply.status};
  // A redirect not followed ends the request with its status.
  if (reply.location) return {{}, http_code(reply.status), reply.status};
  return {{}, http_code(reply.status)};
}

Result<FreeClientHandle> build_free_client(std::string_view contact) {
  FreeClientOptions options;
  options.contact = std::string(contact);
  return build_free_client(std::move(options));
}

Result<FreeClientHandle> build_free_client(FreeClientOptions options) {
  std::string agent =
      options.contact.empty() ? "Folvendrix-Desktop" : "Folvendrix-Desktop (mailto:" + options.contact + ")";
  // Checked before the client exists, so get can use the agent text without testing it again.
  if (!valid_header_value(agent)) return make_error("The contact address makes no valid User-Agent header");
  if (!options.policy) return make_error("The free-source client has no network policy");
  if (!https::library_ready()) return make_error("The HTTP client could not start");
  return FreeClientHandle(std::make_shared<FreeClient>(std::move(options), std::move(agent)));
}

Fetched fetch_pdf(const FreeClient& client, std::string_view url) {
  Fetched got = client.get(url, "application/pdf", kPdfBodyLimit);
  if (!got.ok()) return got;
  static constexpr std::uint8_t kMagic[4] = {'%', 'P', 'D', 'F'};
  // The size test comes first, as std::equal would read past a body shorter than four bytes. A web
  // page answered with status 200 ends here as "not_pdf".
  if (got.body.size() < 4 || !std::equal(kMagic, kMagic + 4, got.body.begin()) || got.body.size() > kPdfBodyLimit)
    return {{}, kNotPdf};
  return got;
}

}  // namespace app_lib::retrieval_free
