#include "updates/http_fetch.hpp"

#include <curl/curl.h>

#include <memory>

#include "url/whatwg_url.hpp"

namespace app_lib::updates {

namespace {

struct Transfer {
  const FetchOptions* options = nullptr;
  FetchReply reply;
  bool too_large = false;
  bool past_deadline = false;
  bool announced = false;
  CURL* easy = nullptr;
};

bool is_redirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  long status = 0;
  curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
  if (is_redirect(status)) return n;  // the body of a hop is not kept
  if (!t->announced) {
    t->announced = true;
    curl_off_t length = -1;
    if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
      t->reply.content_length = std::uint64_t(length);
    if (t->reply.content_length && t->options->max_body && *t->reply.content_length > t->options->max_body) {
      t->too_large = true;
      return 0;
    }
  }
  if (t->options->max_body && t->reply.body.size() + n > t->options->max_body) {
    t->too_large = true;
    return 0;
  }
  t->reply.body.insert(t->reply.body.end(), data, data + n);
  if (t->options->on_chunk) t->options->on_chunk(n, t->reply.content_length);
  return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->options->deadline && std::chrono::steady_clock::now() >= *t->options->deadline) {
    t->past_deadline = true;
    return 1;
  }
  return 0;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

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
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return make_error("The update client could not start a request");
  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const std::string& h : {"Accept: " + options.accept, "User-Agent: " + options.user_agent}) {
    curl_slist* next = curl_slist_append(headers.get(), h.c_str());
    if (!next) return make_error("The update client could not start a request");
    headers.release();
    headers.reset(next);
  }
  std::unique_ptr<curl_slist, ListDeleter> connect_to;
  for (const std::string& target : transport.connect_to) {
    curl_slist* next = curl_slist_append(connect_to.get(), target.c_str());
    if (!next) return make_error("The update client could not start a request");
    connect_to.release();
    connect_to.reset(next);
  }

  Transfer t;
  t.options = &options;
  t.easy = easy.get();
  CURL* c = easy.get();
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(options.connect_limit.count()));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  if (!transport.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, transport.ca_file.c_str());
  if (connect_to) curl_easy_setopt(c, CURLOPT_CONNECT_TO, connect_to.get());

  // One time limit for the whole request, hops included.
  const auto started = std::chrono::steady_clock::now();
  std::string url = start_url;
  for (int hop = 0;; ++hop) {
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    if (spent >= options.time_limit) return make_error("The update server did not answer in time");
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long((options.time_limit - spent).count()));
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    t.reply = FetchReply{};
    t.announced = false;
    const CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (t.past_deadline) return make_error("The update request was abandoned at the time limit");
    if (t.too_large)
      return make_error("The update server's answer is larger than the allowed " + std::to_string(options.max_body) + " bytes");
    if (rc != CURLE_OK) {
      const std::string why = std::string("error sending request for url (") + url + "): " + curl_easy_strerror(rc);
      if (status == 0) return make_error(why);
      t.reply.status = status;
      t.reply.body_error = "error decoding response body: " + std::string(curl_easy_strerror(rc));
      return std::move(t.reply);
    }
    if (!is_redirect(status)) {
      t.reply.status = status;
      return std::move(t.reply);
    }
    char* location = nullptr;
    curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
    if (location == nullptr) {
      t.reply.status = status;
      return std::move(t.reply);
    }
    if (hop + 1 > kMaxRedirects) return make_error("error following redirect for url (" + url + "): too many redirects");
    auto next = url::Url::parse(location);
    if (!next || next->scheme() != "https")
      return make_error("error following redirect for url (" + url + "): the new address is not https");
    url = next->href();
  }
}

}  // namespace app_lib::updates
