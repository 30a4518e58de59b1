/*
 * Fetches an https URL through libcurl and follows redirects itself, one transfer per hop. For
 * each hop get() sets up a fresh Hop, which the callbacks reach through their user pointer:
 * on_header() decides whether the body is wanted, and on_body() stores it or passes it on. Their
 * flags let get() tell a deliberate stop from a failed transfer. With a NetworkPolicy, each hop's
 * host is resolved beforehand and its connection tied to the address found.
 */
#include "https/client.hpp"

#include <curl/curl.h>
#include <sys/socket.h>

#include <exception>

#include "base/ascii.hpp"

namespace app_lib::https {

namespace {

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

// One hop's state, seen by the callbacks.
struct Hop {
  const Request* request = nullptr;
  const NetworkPolicy* pinned = nullptr;
  CURL* easy = nullptr;
  std::optional<std::string> location;
  bool skip_body = false;  // a redirect's body is never kept
  bool to_caller = false;  // the body goes to the request's on_body
  // Body bytes accepted so far, counted for the cap even when they go to the caller and not into
  // the reply.
  std::uint64_t received = 0;
  bool stopped = false;  // ended on purpose once the headers were in
  bool too_large = false;
  bool past_deadline = false;
  Reply reply;
};

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// The length test is strict so that the colon's position exists: for "location" it is index 8.
bool header_named(std::string_view line, std::string_view name) {
  return line.size() > name.size() && line[name.size()] == ':' &&
         base::ascii_iequals(line.substr(0, name.size()), name);
}

// libcurl calls this once per header line. Returning anything but n aborts the transfer, so each
// return of 0 below ends the hop on purpose and sets a flag first to say why.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {  // a new status line: an interim answer's headers are forgotten
    hop->location.reset();
    return n;
  }
  // Nine characters are the name and its colon, so "Location: /next" gives "/next".
  if (header_named(line, "location")) hop->location = trim(line.substr(9));
  // Only the blank line that closes a header block gets past here, so the decisions below see all
  // of its headers.
  if (!trim(line).empty()) return n;
  long status = 0;
  curl_easy_getinfo(hop->easy, CURLINFO_RESPONSE_CODE, &status);
  // The blank line ended an interim 1xx answer; the final status line is still to come.
  if (status < 200) return n;
  if (is_redirect(status)) {
    // A redirect's body is never kept. A pinned hop's connection is its own, and a caller that
    // reads no error bodies wants none, so those end here; other hops drain it, which lets the
    // next hop reuse the connection.
    hop->skip_body = true;
    if (!hop->request->read_error_bodies || hop->pinned != nullptr) {
      hop->stopped = true;
      return 0;
    }
    return n;
  }
  // The caller still learns the status: get() sees the stopped flag and returns the reply, for
  // example a 404 with an empty body.
  if ((status < 200 || status > 299) && !hop->request->read_error_bodies) {
    hop->stopped = true;
    return 0;
  }
  curl_off_t declared = -1;
  if (curl_easy_getinfo(hop->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK && declared >= 0)
    hop->reply.content_length = std::uint64_t(declared);
  const std::uint64_t cap = hop->request->max_body;
  // Refuses by the declared length before any body arrives. With a cap of 1000, a declared 1000
  // passes and 1001 does not. A cap of 0 means no limit.
  if (cap && hop->reply.content_length && *hop->reply.content_length > cap) {
    hop->too_large = true;
    return 0;
  }
  hop->to_caller = hop->request->on_body && status >= 200 && status <= 299;
  // Under a cap, one buffer for the whole body, never copied as it grows: the declared length,
  // or the cap when none is declared (pages not yet written take no memory). Where the system
  // will not promise that much at once, the buffer grows as the body arrives instead.
  if (cap && !hop->to_caller) {
    try {
      hop->reply.body.reserve(std::size_t(hop->reply.content_length ? *hop->reply.content_length : cap));
    } catch (const std::exception&) {}
  }
  return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  const std::size_t n = size * count;
  // Reports the bytes as taken, so that the transfer runs on to its end while they are discarded.
  if (hop->skip_body) return n;
  const std::uint64_t cap = hop->request->max_body;
  // Needed besides the header check, since a reply may declare no length. With a cap of 1000 and
  // 900 received, a piece of 200 is refused whole.
  if (cap && hop->received + n > cap) {
    hop->too_large = true;
    // Swapping with an empty vector gives back the reserved memory, which clear() would keep.
    std::vector<std::uint8_t>().swap(hop->reply.body);
    return 0;
  }
  hop->received += n;
  if (hop->to_caller) {
    // A caller that returns false ends the transfer with no flag set, so get() returns the reply
    // with body_error filled in.
    if (!hop->request->on_body({reinterpret_cast<const std::uint8_t*>(data), n})) return 0;
  } else {
    hop->reply.body.insert(hop->reply.body.end(), data, data + n);
  }
  if (hop->request->on_chunk) hop->request->on_chunk(n, hop->reply.content_length);
  return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* hop = static_cast<Hop*>(user);
  if (hop->request->deadline && std::chrono::steady_clock::now() >= *hop->request->deadline) {
    // The return value 1 aborts the transfer, and the flag makes get() report a deadline and not a
    // general transport error.
    hop->past_deadline = true;
    return 1;
  }
  return 0;
}

// Installed only for pinned requests, so the policy is not null here. It checks the very address
// libcurl is about to connect to, and a refusal makes that connection fail. SOCK_CLOEXEC keeps the
// socket from passing to programs started by exec.
curl_socket_t on_open_socket(void* user, curlsocktype purpose, curl_sockaddr* address) {
  auto* hop = static_cast<Hop*>(user);
  if (purpose != CURLSOCKTYPE_IPCXN || !hop->pinned->may_connect(&address->addr)) return CURL_SOCKET_BAD;
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

bool append(List& list, const std::string& entry) {
  // For a list that is not empty, libcurl returns the head already owned here. It must be released
  // before reset(), or reset() would free the list it is about to keep. On failure the old list
  // stays owned and unchanged.
  curl_slist* next = curl_slist_append(list.get(), entry.c_str());
  if (next == nullptr) return false;
  (void)list.release();
  list.reset(next);
  return true;
}

// The settings every hop of a request shares.
bool set_up(CURL* c, const Request& request, const ClientOptions& options, List& headers) {
  if (!request.accept.empty() && !append(headers, "Accept: " + request.accept)) return false;
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // libcurl must not follow redirects itself: get() has to check each target, and pin it where
  // there is a policy, before anything connects.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps libcurl from using signals for its timeouts, which would be unsuitable with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  if (!options.decode_content) curl_easy_setopt(c, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  if (!options.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, options.user_agent.c_str());
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  if (options.connect_limit) curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(options.connect_limit->count()));
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
  if (request.deadline) {
    // Progress calls are off by default, and on_progress() is where the deadline is checked.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress);
  }
  if (options.pinned) {
    // An empty proxy also overrides one set in the environment. Through a proxy, the peer would be
    // the proxy and not the pinned address.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, &on_open_socket);
  }
  return true;
}

// The pin of host:port to the policy's first address for it.
std::optional<std::string> pin_for(const url::Url& target, const NetworkPolicy& policy) {
  std::string host = target.host();
  // The URL's host carries brackets around an IPv6 literal; the policy is asked without them.
  if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  const std::uint16_t port = target.port().value_or(443);
  auto endpoints = policy.resolve(host, port);
  if (!endpoints || endpoints->empty()) return std::nullopt;
  const Endpoint& pinned = endpoints->front();
  // An IPv6 address has colons of its own, so it needs brackets to stay one field of the entry. A
  // URL without a port, resolved to an endpoint on port 8443, gives host:443:peer:8443.
  const std::string peer = pinned.ip.find(':') != std::string::npos ? "[" + pinned.ip + "]" : pinned.ip;
  return target.host() + ":" + std::to_string(port) + ":" + peer + ":" + std::to_string(pinned.port);
}

}  // namespace

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool library_ready() {
  // A static local is initialised once even when several threads come first together, and a
  // failure is remembered too.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

Outcome get(const Request& request, const ClientOptions& options) {
  // The time limit covers the whole chain of hops, not each one.
  const auto started = std::chrono::steady_clock::now();
  const NetworkPolicy* pinned = options.pinned.get();
  std::string ca = options.ca_file;
  // A policy's own CA file takes precedence over the one in the options.
  if (pinned != nullptr && !pinned->ca_file().empty()) ca = pinned->ca_file();
  List connect_to;
  if (pinned == nullptr)
    for (const std::string& entry : options.connect_to)
      if (!append(connect_to, entry)) return Failure{Failure::Kind::Start, request.url, {}};

  // Unpinned hops share one handle, and so may share a connection; a pinned hop gets its own.
  // The lists a handle points at are declared first, so they outlive it.
  List headers;
  List pin;
  Easy easy;
  std::vector<std::string> chain;
  std::string url = request.url;
  for (int followed = 0;; ++followed) {
    std::optional<url::Url> target;
    if (pinned != nullptr) {
      target = url::Url::parse(url);
      if (!target || target->scheme() != "https" || !target->has_host())
        return Failure{Failure::Kind::BadAddress, url, {}};
      auto entry = pin_for(*target, *pinned);
      if (!entry) return Failure{Failure::Kind::NoPeer, url, {}};
      // The handle goes before the list it points at. A new handle also has no open connection to
      // reuse, so the hop must connect to its own pinned address.
      easy.reset();
      pin.reset();
      if (!append(pin, *entry)) return Failure{Failure::Kind::Start, url, {}};
    }
    // Includes the current address before any redirect is judged, so the judge sees every hop made
    // so far.
    chain.push_back(target ? target->href() : url);
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    // Also keeps the remainder passed to libcurl above zero, since it reads a timeout of 0 as no
    // limit. With a limit of 10000 ms and 4000 spent, the next hop gets 6000.
    if (spent >= options.time_limit) return Failure{Failure::Kind::TimeLimit, url, {}};
    if (!easy) {
      easy.reset(curl_easy_init());
      headers.reset();
      if (!easy || !set_up(easy.get(), request, options, headers)) return Failure{Failure::Kind::Start, url, {}};
      if (!ca.empty()) curl_easy_setopt(easy.get(), CURLOPT_CAINFO, ca.c_str());
      if (connect_to) curl_easy_setopt(easy.get(), CURLOPT_CONNECT_TO, connect_to.get());
    }
    CURL* c = easy.get();
    // Lives for one pass of the loop, so a reused handle must be given the new pointers each time,
    // as is done below.
    Hop hop;
    hop.request = &request;
    hop.pinned = pinned;
    hop.easy = c;
    const std::string href = target ? target->href() : url;
    curl_easy_setopt(c, CURLOPT_URL, href.c_str());
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long((options.time_limit - spent).count()));
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &hop);
    if (request.deadline) curl_easy_setopt(c, CURLOPT_XFERINFODATA, &hop);
    if (pinned != nullptr) {
      curl_easy_setopt(c, CURLOPT_CONNECT_TO, pin.get());
      curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &hop);
    }

    const CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // The flags are read before the result code, because a stop made by a callback also comes back
    // from libcurl as an error.
    if (hop.past_deadline) return Failure{Failure::Kind::Deadline, url, {}};
    if (hop.too_large) return Failure{Failure::Kind::TooLarge, url, {}};
    hop.reply.status = status;
    if (rc != CURLE_OK && !hop.stopped) {
      // Without a status no answer came, which is a failure. Once there is one, the caller gets
      // the reply with what arrived of the body and the error beside it.
      if (status == 0) return Failure{Failure::Kind::Transport, url, curl_easy_strerror(rc)};
      hop.reply.body_error = curl_easy_strerror(rc);
      return std::move(hop.reply);
    }
    // A redirect status without a Location header is returned like any other reply.
    if (!is_redirect(status) || !hop.location) return std::move(hop.reply);
    if (options.redirects == Redirects::Off) {
      hop.reply.location = std::move(hop.location);
      return std::move(hop.reply);
    }

    if (!target) target = url::Url::parse(url);
    // The current address is the base, so a relative Location such as /next resolves against it.
    auto next = target ? url::Url::parse(*hop.location, &*target) : url::Url::parse(*hop.location);
    if (options.redirects == Redirects::HttpsOnly) {
      // With a maximum of 3, followed is 0, 1 and 2 for the redirects that are taken; the fourth
      // gives 3 + 1 > 3 and fails.
      if (followed + 1 > options.max_redirects) return Failure{Failure::Kind::TooManyRedirects, url, {}, status};
      if (!next || next->scheme() != "https") return Failure{Failure::Kind::RedirectRefused, url, {}, status};
    } else if (!next || !options.judge || !options.judge(*next, chain)) {
      // Without a judge every redirect is refused in this mode. max_redirects is not consulted
      // here: the judge receives the chain and decides when it is long enough.
      return Failure{Failure::Kind::RedirectRefused, url, {}, status};
    }
    url = next->href();
  }
}

}  // namespace app_lib::https
