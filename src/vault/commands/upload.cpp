// The upload of stored PDFs: the link check, the bounded read, and the upload client on
// libcurl (one multi handle on a thread of its own, so concurrent uploads share connections
// and no runtime thread waits on the network).
#include "vault/commands/upload.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <utility>

#include "config/build_settings.hpp"
#include "vault/read_pdf.hpp"

namespace app_lib::vault {

namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// The host as the link writes it: after the scheme and its slashes, up to the path, query or
// fragment, without user information and port. Whatever the parser would have had to decode,
// map or strip to get its host (escapes, characters beyond ASCII, tabs) stays in here.
std::string written_host(std::string_view link) {
  std::size_t start = 0;
  while (start < link.size() && static_cast<unsigned char>(link[start]) <= 0x20) ++start;
  std::size_t colon = link.find(':', start);
  if (colon == std::string_view::npos) return {};
  std::size_t i = colon + 1;
  while (i < link.size() && (link[i] == '/' || link[i] == '\\')) ++i;
  const std::size_t end = link.find_first_of("/\\?#", i);
  std::string_view authority = link.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (const std::size_t port = authority.rfind(':'); port != std::string_view::npos) authority = authority.substr(0, port);
  return std::string(authority);
}

// --- the upload client ---------------------------------------------------------------------

struct Transfer {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  curl_slist* connect_to = nullptr;
  std::vector<std::uint8_t> body;
  std::size_t sent = 0;
  UploadClient::Done done;

  ~Transfer() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    curl_slist_free_all(connect_to);
  }
};

std::size_t read_body(char* buffer, std::size_t size, std::size_t count, void* data) {
  auto* transfer = static_cast<Transfer*>(data);
  const std::size_t n = std::min(size * count, transfer->body.size() - transfer->sent);
  std::copy_n(transfer->body.data() + transfer->sent, n, buffer);
  transfer->sent += n;
  return n;
}

// A reused connection that turns out closed makes the client send the body again.
int seek_body(void* data, curl_off_t offset, int origin) {
  auto* transfer = static_cast<Transfer*>(data);
  if (origin != SEEK_SET || offset < 0 || std::size_t(offset) > transfer->body.size()) return CURL_SEEKFUNC_CANTSEEK;
  transfer->sent = std::size_t(offset);
  return CURL_SEEKFUNC_OK;
}

// The response body is not wanted.
std::size_t drop_body(char*, std::size_t size, std::size_t count, void*) { return size * count; }

class CurlUploadClient final : public UploadClient {
 public:
  // The handle callers hold. Its thread keeps the client itself alive; when the handle's last
  // copy goes, the thread is told to stop and lets the client go once it has. Nothing ever
  // waits for the thread, so the handle may go on any thread, the client's own included (a
  // finished upload's answer can hold the last handle of the application that holds this).
  static std::shared_ptr<UploadClient> make() {
    CURLM* multi = curl_multi_init();
    if (multi == nullptr) return nullptr;
    auto client = std::shared_ptr<CurlUploadClient>(new CurlUploadClient(multi));
    try {
      std::thread([self = client] { self->run(); }).detach();
    } catch (...) {
      return nullptr;
    }
    return std::shared_ptr<UploadClient>(client.get(), [client](UploadClient*) { client->stop(); });
  }

  ~CurlUploadClient() override {
    // Requests still under way when the program ends are dropped unanswered.
    for (auto& transfer : active_) curl_multi_remove_handle(multi_, transfer->easy);
    active_.clear();
    incoming_.clear();
    curl_multi_cleanup(multi_);
  }

  void put_pdf(const url::Url& url, std::vector<std::uint8_t> body, const UploadTransport& transport,
               Done done) override {
    auto transfer = std::make_unique<Transfer>();
    transfer->body = std::move(body);
    transfer->done = std::move(done);
    if (!configure(*transfer, url, transport)) return transfer->done(make_error(kUploadUnreachable));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      incoming_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(multi_);
  }

 private:
  explicit CurlUploadClient(CURLM* multi) : multi_(multi) {}

  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    curl_multi_wakeup(multi_);
  }

  static void answer(Transfer& transfer, Result<void> result) {
    try {
      transfer.done(std::move(result));
    } catch (...) {
      // The caller's answer failed; the client goes on with the other uploads.
    }
  }

  static bool configure(Transfer& t, const url::Url& url, const UploadTransport& transport) {
    t.easy = curl_easy_init();
    if (t.easy == nullptr) return false;
    // Exactly the text the check judged; the client must not tidy the path again.
    const std::string href = url.href();
    bool ok = curl_easy_setopt(t.easy, CURLOPT_URL, href.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(t.easy, CURLOPT_PATH_AS_IS, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(t.easy, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
    ok = ok && curl_easy_setopt(t.easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
    ok = ok && curl_easy_setopt(t.easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(t.easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    ok = ok && curl_easy_setopt(t.easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(t.easy, CURLOPT_TIMEOUT_MS, long(transport.time_limit.count())) == CURLE_OK;
    ok = ok && curl_easy_setopt(t.easy, CURLOPT_UPLOAD, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(t.easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(t.body.size())) == CURLE_OK;
    ok = ok && curl_easy_setopt(t.easy, CURLOPT_READFUNCTION, &read_body) == CURLE_OK;
    ok = ok && curl_easy_setopt(t.easy, CURLOPT_READDATA, &t) == CURLE_OK;
    ok = ok && curl_easy_setopt(t.easy, CURLOPT_SEEKFUNCTION, &seek_body) == CURLE_OK;
    ok = ok && curl_easy_setopt(t.easy, CURLOPT_SEEKDATA, &t) == CURLE_OK;
    ok = ok && curl_easy_setopt(t.easy, CURLOPT_WRITEFUNCTION, &drop_body) == CURLE_OK;
    ok = ok && curl_easy_setopt(t.easy, CURLOPT_PRIVATE, &t) == CURLE_OK;
    if (!ok) return false;
    // Content-Type is the one header of ours; "Expect:" keeps the client from adding its
    // 100-continue round trip, so the body follows the headers at once.
    for (const char* header : {"Content-Type: application/pdf", "Expect:"}) {
      curl_slist* more = curl_slist_append(t.headers, header);
      if (more == nullptr) return false;
      t.headers = more;
    }
    if (curl_easy_setopt(t.easy, CURLOPT_HTTPHEADER, t.headers) != CURLE_OK) return false;
    if (!transport.ca_file.empty() && curl_easy_setopt(t.easy, CURLOPT_CAINFO, transport.ca_file.c_str()) != CURLE_OK)
      return false;
    for (const std::string& entry : transport.connect_to) {
      curl_slist* more = curl_slist_append(t.connect_to, entry.c_str());
      if (more == nullptr) return false;
      t.connect_to = more;
    }
    if (t.connect_to != nullptr && curl_easy_setopt(t.easy, CURLOPT_CONNECT_TO, t.connect_to) != CURLE_OK) return false;
    return true;
  }

  static Result<void> outcome(CURL* easy, CURLcode code) {
    if (code != CURLE_OK) return make_error(kUploadUnreachable);
    long status = 0;
    if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return make_error(kUploadUnreachable);
    if (status >= 200 && status <= 299) return {};
    return make_error(kUploadRejectedBefore + std::to_string(status) + kUploadRejectedAfter);
  }

  void finish(CURL* easy, CURLcode code) {
    auto it = std::find_if(active_.begin(), active_.end(), [easy](const auto& t) { return t->easy == easy; });
    if (it == active_.end()) return;
    std::unique_ptr<Transfer> transfer = std::move(*it);
    active_.erase(it);
    curl_multi_remove_handle(multi_, easy);
    answer(*transfer, outcome(easy, code));
  }

  void run() {
    for (;;) {
      std::vector<std::unique_ptr<Transfer>> arrived;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        arrived.swap(incoming_);
      }
      for (auto& transfer : arrived) {
        if (curl_multi_add_handle(multi_, transfer->easy) != CURLM_OK) {
          answer(*transfer, make_error(kUploadUnreachable));
          continue;
        }
        active_.push_back(std::move(transfer));
      }
      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &left))
        if (message->msg == CURLMSG_DONE) finish(message->easy_handle, message->data.result);
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
  }

  CURLM* multi_;
  std::mutex mutex_;
  bool stopping_ = false;
  std::vector<std::unique_ptr<Transfer>> incoming_;
  std::vector<std::unique_ptr<Transfer>> active_;  // the worker's alone
};

}  // namespace

UploadSettings builtin_upload_settings() {
  UploadSettings settings;
  settings.destination.policy = config::settings::storage_policy;
  settings.destination.endpoint_domain = config::settings::storage_endpoint_domain;
  return settings;
}

UploadSettings upload_settings_of(const frame::App& app) {
  if (auto managed = app.state<UploadSettings>())
    if (auto lock = managed->lock()) return **lock;
  return builtin_upload_settings();
}

Result<url::Url> check_upload_url(const StorageDestination& destination, std::string_view link) {
  const nlohmann::json policy = nlohmann::json::parse(destination.policy, nullptr, /*allow_exceptions=*/false);
  if (policy.is_discarded()) return make_error(kInvalidStoragePolicy);
  const auto member = [&](const char* name) -> const nlohmann::json* {
    if (!policy.is_object()) return nullptr;
    auto it = policy.find(name);
    return it != policy.end() && it->is_string() ? &*it : nullptr;
  };
  const nlohmann::json* account = member("account");
  if (account == nullptr) return make_error(kMissingStorageAccount);
  const nlohmann::json* bucket = member("bucket");
  if (bucket == nullptr) return make_error(kMissingStorageBucket);

  std::optional<url::Url> url = url::Url::parse(link);
  if (!url) return make_error(kInvalidUploadUrl);

  const std::string account_host = account->get<std::string>() + "." + destination.endpoint_domain;
  const std::string bucket_host = bucket->get<std::string>() + "." + account_host;
  const std::string bucket_prefix = "/" + bucket->get<std::string>() + "/";
  const std::string path = url->path();
  bool allowed = false;
  if (url->host_kind() == url::HostKind::Domain && url->host() == account_host) {
    allowed = path.size() > bucket_prefix.size() && path.starts_with(bucket_prefix);
  } else if (url->host_kind() == url::HostKind::Domain && url->host() == bucket_host) {
    allowed = path.size() > 1;
  }
  allowed = allowed && url->scheme() == "https";
  allowed = allowed && url->username().empty() && url->password().empty() && !url->port() && !url->fragment();
  // A host the parser had to decode or map is not the host the link shows.
  allowed = allowed && ascii_lower(written_host(link)) == url->host();
  if (!allowed) return make_error(kUploadBlocked);
  return *std::move(url);
}

Result<std::vector<std::uint8_t>> read_pdf_for_upload(Vault& vault, std::string_view item_id) {
  return read_stored_pdf(vault, item_id, kScreeningRead);
}

Result<std::shared_ptr<UploadClient>> make_upload_client() {
  // Set up once for the process, before any client exists; it stays until the process ends,
  // after every client has stopped its thread.
  static const bool library_ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!library_ready) return make_error(kUploadClientFailed);
  std::shared_ptr<UploadClient> client = CurlUploadClient::make();
  if (!client) return make_error(kUploadClientFailed);
  return client;
}

Result<std::shared_ptr<UploadClient>> upload_client(const frame::App& app) {
  app.manage(UploadClientSlot{});  // the first upload adds the slot; later ones find it
  auto slot = app.state<UploadClientSlot>();
  if (!slot) return make_error(kUploadClientFailed);
  auto held = slot->lock();
  if (!held) return held.error();
  if (!(*held)->client) {
    auto made = make_upload_client();
    if (!made) return made.error();
    (*held)->client = std::move(*made);
  }
  return (*held)->client;
}

Result<void> upload_stored_pdf(Vault& vault, UploadClient& client, std::string_view item_id, std::string_view link,
                               const UploadSettings& settings) {
  auto url = check_upload_url(settings.destination, link);
  if (!url) return url.error();
  auto pdf = read_pdf_for_upload(vault, item_id);
  if (!pdf) return pdf.error();
  auto answer = std::make_shared<std::promise<Result<void>>>();
  auto done = answer->get_future();
  client.put_pdf(*url, std::move(*pdf), settings.transport,
                 [answer](Result<void> result) { answer->set_value(std::move(result)); });
  return done.get();
}

}  // namespace app_lib::vault
