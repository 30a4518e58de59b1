/*
 * Performs a GET for the updater by translating its options into an https client and request, then
 * turning the outcome into a FetchReply or a readable error. Failures without a usable reply
 * become errors, while any reply that arrived is handed back with its status unjudged.
 */
#include "updates/http_fetch.hpp"

#include "https/client.hpp"

namespace app_lib::updates {

// 404 gives "404 Not Found"; a status not listed, such as 418, gives the bare number.
std::string status_with_reason(long status) {
  const char* reason = "";
  switch (status) {
    case 400: reason = "Bad Request"; break;
    case 401: reason = "Unauthorized"; break;
    case 403: reason = "Forbidden"; break;
    case 404: reason = "Not Found"; break;
    case 405: reason = "Method Not Allowed"; break;
    case 408: reason = "Request Timeout"; break;
    case 410: reason = "Gone"; break;
    case 429: reason = "Too Many Requests"; break;
    case 500: reason = "Internal Server Error"; break;
    case 501: reason = "Not Implemented"; break;
    case 502: reason = "Bad Gateway"; break;
    case 503: reason = "Service Unavailable"; break;
    case 504: reason = "Gateway Timeout"; break;
    case 300: reason = "Multiple Choices"; break;
    case 304: reason = "Not Modified"; break;
    default: break;
  }
  return *reason ? std::to_string(status) + " " + reason : std::to_string(status);
}

Result<FetchReply> http_get(const std::string& start_url, const FetchOptions& options, const HttpTransport& transport) {
  https::ClientOptions client;
  client.ca_file = transport.ca_file;
  client.connect_to = transport.connect_to;
  client.user_agent = options.user_agent;
  // This setting governs where redirects may lead; the scheme of start_url is not examined in this
  // function.
  client.redirects = https::Redirects::HttpsOnly;
  client.max_redirects = kMaxRedirects;
  client.time_limit = options.time_limit;
  client.connect_limit = options.connect_limit;
  https::Request request;
  request.url = start_url;
  request.accept = options.accept;
  request.max_body = options.max_body;
  request.deadline = options.deadline;
  request.on_chunk = options.on_chunk;
  request.on_body = options.on_body;

  https::Outcome outcome = https::get(request, client);
  if (auto* failed = std::get_if<https::Failure>(&outcome)) {
    using Kind = https::Failure::Kind;
    // The time limit and the deadline are separate settings, so each has its own message. Redirect
    // and transport errors name the address recorded in the failure, which need not be start_url.
    // Start, BadAddress and NoPeer leave the switch and share the general message below it.
    switch (failed->kind) {
      case Kind::TimeLimit: return make_error("The update server did not answer in time");
      case Kind::Deadline: return make_error("The update request was abandoned at the time limit");
      case Kind::TooLarge:
        return make_error("The update server's answer is larger than the allowed " + std::to_string(options.max_body) +
                          " bytes");
      case Kind::TooManyRedirects:
        return make_error("error following redirect for url (" + failed->url + "): too many redirects");
      case Kind::RedirectRefused:
        return make_error("error following redirect for url (" + failed->url + "): the new address is not https");
      case Kind::Transport: return make_error("error sending request for url (" + failed->url + "): " + failed->detail);
      case Kind::Start:
      case Kind::BadAddress:
      case Kind::NoPeer: break;
    }
    return make_error("The update client could not start a request");
  }
  auto& reply = std::get<https::Reply>(outcome);
  FetchReply fetched;
  // A 404 or 500 is still a successful result here, so callers must look at the status themselves.
  fetched.status = reply.status;
  fetched.content_length = reply.content_length;
  fetched.body = std::move(reply.body);
  // A body that broke off is not returned as an error either: the status and whatever body the
  // reply holds are kept, and callers have to test body_error before using the bytes.
  if (reply.body_error) fetched.body_error = "error decoding response body: " + *reply.body_error;
  return fetched;
}

}  // namespace app_lib::updates
