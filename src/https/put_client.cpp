#include "https/put_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

#include "https/client.hpp"

namespace app_lib::https {

namespace {

struct Transfer {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  curl_slist* connect_to = nullptr;
  PutRequest request;
  std::string content_type_header;
  std::size_t sent = 0;
  PutClient::Done done;

  ~Transfer() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    curl_slist_free_all(connect_to);
  }
};

std::size_t read_body(char* buffer, std::size_t size, std::size_t count, void* data) {
  auto* transfer = static_cast<Transfer*>(data);
  const auto& body = transfer->request.body;
  const std::size_t n = std::min(size * count, body.size() - transfer->sent);
  std::copy_n(body.data() + transfer->sent, n, buffer);
  transfer->sent += n;
  return n;
}

// A reused connection that turns out closed makes the client send the body again.
int seek_body(void* data, curl_off_t offset, int origin) {
  auto* transfer = static_cast<Transfer*>(data);
  if (origin != SEEK_SET || offset < 0 || std::size_t(offset) > transfer->request.body.size())
    return CURL_SEEKFUNC_CANTSEEK;
  transfer->sent = std::size_t(offset);
  return CURL_SEEKFUNC_OK;
}

// The response body is not wanted.
std::size_t drop_body(char*, std::size_t size, std::size_t count, void*) { return size * count; }

class MultiPutClient final : public PutClient {
 public:
  // The handle callers hold. Its thread keeps the client itself alive; when the handle's last
  // copy goes, the thread is told to stop and lets the client go once it has. Nothing ever
  // waits for the thread, so the handle may go on any thread, the client's own included (a
  // finished request's answer can hold the last handle of whatever holds this).
  static std::shared_ptr<PutClient> make() {
    CURLM* multi = curl_multi_init();
    if (multi == nullptr) return nullptr;
    auto client = std::shared_ptr<MultiPutClient>(new MultiPutClient(multi));
    try {
      std::thread([self = client] { self->run(); }).detach();
    } catch (...) { return nullptr; }
    return std::shared_ptr<PutClient>(client.get(), [client](PutClient*) { client->stop(); });
  }

  ~MultiPutClient() override {
    // Requests still under way when the program ends are dropped unanswered.
    for (auto& transfer : active_) curl_multi_remove_handle(multi_, transfer->easy);
    active_.clear();
    incoming_.clear();
    curl_multi_cleanup(multi_);
  }

  void put(PutRequest request, Done done) override {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->done = std::move(done);
    if (!configure(*transfer)) return transfer->done(std::nullopt);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      incoming_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(multi_);
  }

 private:
  explicit MultiPutClient(CURLM* multi) : multi_(multi) {}

  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    curl_multi_wakeup(multi_);
  }

  static void answer(Transfer& transfer, std::optional<long> status) {
    try {
      transfer.done(status);
    } catch (...) {
      // The caller's answer failed; the client goes on with the other requests.
    }
  }

  static bool configure(Transfer& t) {
    const PutRequest& r = t.request;
    t.easy = curl_easy_init();
    if (t.easy == nullptr) return false;
    bool ok = curl_easy_setopt(t.easy, CURLOPT_URL, r.url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(t.easy, CURLOPT_PATH_AS_IS, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(t.easy, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
    ok = ok && curl_easy_setopt(t.easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
    ok = ok && curl_easy_setopt(t.easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(t.easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    ok = ok && curl_easy_setopt(t.easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(t.easy, CURLOPT_TIMEOUT_MS, long(r.time_limit.count())) == CURLE_OK;
    ok = ok && curl_easy_setopt(t.easy, CURLOPT_UPLOAD, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(t.easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(r.body.size())) == CURLE_OK;
    ok = ok && curl_easy_setopt(t.easy, CURLOPT_READFUNCTION, &read_body) == CURLE_OK;
    ok = ok && curl_easy_setopt(t.easy, CURLOPT_READDATA, &t) == CURLE_OK;
    ok = ok && curl_easy_setopt(t.easy, CURLOPT_SEEKFUNCTION, &seek_body) == CURLE_OK;
    ok = ok && curl_easy_setopt(t.easy, CURLOPT_SEEKDATA, &t) == CURLE_OK;
    ok = ok && curl_easy_setopt(t.easy, CURLOPT_WRITEFUNCTION, &drop_body) == CURLE_OK;
    ok = ok && curl_easy_setopt(t.easy, CURLOPT_PRIVATE, &t) == CURLE_OK;
    if (!ok) return false;
    // Content-Type is the one header of ours; "Expect:" keeps the client from adding its
    // 100-continue round trip, so the body follows the headers at once.
    t.content_type_header = "Content-Type: " + r.content_type;
    for (const char* header : {t.content_type_header.c_str(), "Expect:"}) {
      curl_slist* more = curl_slist_append(t.headers, header);
      if (more == nullptr) return false;
      t.headers = more;
    }
    if (curl_easy_setopt(t.easy, CURLOPT_HTTPHEADER, t.headers) != CURLE_OK) return false;
    if (!r.ca_file.empty() && curl_easy_setopt(t.easy, CURLOPT_CAINFO, r.ca_file.c_str()) != CURLE_OK) return false;
    for (const std::string& entry : r.connect_to) {
      curl_slist* more = curl_slist_append(t.connect_to, entry.c_str());
      if (more == nullptr) return false;
      t.connect_to = more;
    }
    if (t.connect_to != nullptr && curl_easy_setopt(t.easy, CURLOPT_CONNECT_TO, t.connect_to) != CURLE_OK) return false;
    return true;
  }

  static std::optional<long> outcome(CURL* easy, CURLcode code) {
    if (code != CURLE_OK) return std::nullopt;
    long status = 0;
    if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return std::nullopt;
    return status;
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
          answer(*transfer, std::nullopt);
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

std::shared_ptr<PutClient> make_put_client() {
  if (!library_ready()) return nullptr;
  return MultiPutClient::make();
}

}  // namespace app_lib::https
