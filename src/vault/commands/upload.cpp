// The upload of stored PDFs: the link check, the bounded read, and the upload client on the
// HTTPS room's background PUTs (one thread of their own, so concurrent uploads share
// connections and no runtime thread waits on the network).
#include "vault/commands/upload.hpp"

#include <algorithm>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "base/ascii.hpp"
#include "config/build_settings.hpp"
#include "https/put_client.hpp"
#include "vault/read_pdf.hpp"

namespace app_lib::vault {

namespace {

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
  if (const std::size_t port = authority.rfind(':'); port != std::string_view::npos)
    authority = authority.substr(0, port);
  return std::string(authority);
}

// The link names the local storage stand-in: its origin is the destination's local origin,
// and that is https on 127.0.0.1 with a port.
bool is_local_storage(const StorageDestination& destination, const url::Url& url) {
  if (destination.local_origin.empty()) return false;
  const std::optional<url::Url> local = url::Url::parse(destination.local_origin);
  if (!local || local->scheme() != "https" || local->host_kind() != url::HostKind::IPv4 ||
      local->host() != "127.0.0.1" || !local->port() || local->origin() != destination.local_origin)
    return false;
  return url.host_kind() == url::HostKind::IPv4 && url.origin() == local->origin();
}

// --- the upload client ---------------------------------------------------------------------

// The upload client over the HTTPS room's background PUTs; letting go of it stops their thread.
class HttpsUploadClient final : public UploadClient {
 public:
  explicit HttpsUploadClient(std::shared_ptr<https::PutClient> client) : client_(std::move(client)) {}

  void put_pdf(const url::Url& url, std::vector<std::uint8_t> body, const UploadTransport& transport,
               Done done) override {
    https::PutRequest request;
    // Exactly the text the check judged; the client must not tidy the path again.
    request.url = url.href();
    request.content_type = "application/pdf";
    request.body = std::move(body);
    request.ca_file = transport.ca_file;
    request.connect_to = transport.connect_to;
    request.time_limit = transport.time_limit;
    client_->put(std::move(request), [done = std::move(done)](std::optional<long> status) {
      if (!status) return done(make_error(kUploadUnreachable));
      if (*status >= 200 && *status <= 299) return done(Result<void>());
      done(make_error(kUploadRejectedBefore + std::to_string(*status) + kUploadRejectedAfter));
    });
  }

 private:
  std::shared_ptr<https::PutClient> client_;
};

}  // namespace

UploadSettings builtin_upload_settings() {
  UploadSettings settings;
  settings.destination.policy = config::settings::storage_policy;
  settings.destination.endpoint_domain = config::settings::storage_endpoint_domain;
  settings.destination.local_origin = config::settings::local_storage_origin;
  // Empty (the system's store) but in a local-services build, whose links all name its stand-in.
  settings.transport.ca_file = config::settings::storage_ca_file;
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
  const bool local = is_local_storage(destination, *url);
  bool allowed = false;
  if ((url->host_kind() == url::HostKind::Domain && url->host() == account_host) || local) {
    allowed = path.size() > bucket_prefix.size() && path.starts_with(bucket_prefix);
  } else if (url->host_kind() == url::HostKind::Domain && url->host() == bucket_host) {
    allowed = path.size() > 1;
  }
  allowed = allowed && url->scheme() == "https";
  // The local origin's port is part of that origin; the storage's own hosts take none.
  allowed =
      allowed && url->username().empty() && url->password().empty() && (local || !url->port()) && !url->fragment();
  // A host the parser had to decode or map is not the host the link shows.
  allowed = allowed && base::ascii_lower(written_host(link)) == url->host();
  if (!allowed) return make_error(kUploadBlocked);
  return *std::move(url);
}

Result<std::vector<std::uint8_t>> read_pdf_for_upload(Vault& vault, std::string_view item_id) {
  return read_stored_pdf(vault, item_id, kScreeningRead);
}

Result<std::shared_ptr<UploadClient>> make_upload_client() {
  std::shared_ptr<https::PutClient> client = https::make_put_client();
  if (!client) return make_error(kUploadClientFailed);
  return std::shared_ptr<UploadClient>(std::make_shared<HttpsUploadClient>(std::move(client)));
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
