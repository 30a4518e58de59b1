// Uploading a stored PDF to a pre-signed link of the service's own object storage: the link
// is checked against the storage policy before anything is read, then the PDF goes out in one
// HTTPS PUT through the process's one upload client.
//
// The link carries its signature, so it is a secret of sorts: it is never written to a message,
// and only its serialisation by the URL parser is sent, exactly as the check saw it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "frame/app.hpp"
#include "url/whatwg_url.hpp"
#include "vault/vault.hpp"

namespace app_lib::vault {

inline constexpr const char* kInvalidStoragePolicy = "Invalid storage policy";
inline constexpr const char* kMissingStorageAccount = "Missing storage account";
inline constexpr const char* kMissingStorageBucket = "Missing storage bucket";
inline constexpr const char* kInvalidUploadUrl = "Invalid upload URL";
inline constexpr const char* kUploadBlocked =
    "Upload blocked: the destination is not Folvendrix storage. Request a new upload link.";
inline constexpr const char* kUploadClientFailed = "Could not initialize the upload client";
inline constexpr const char* kUploadUnreachable =
    "PDF upload could not reach storage. Check your connection and retry.";
// The rejection is this, the status code, and kUploadRejectedAfter.
inline constexpr const char* kUploadRejectedBefore = "Storage rejected the upload (HTTP ";
inline constexpr const char* kUploadRejectedAfter = "). Retry to request a fresh upload link.";

inline constexpr auto kUploadTimeLimit = std::chrono::seconds(180);

// Where links may point: the policy (JSON {"account": ..., "bucket": ...}, parsed anew for
// each upload) and the storage's endpoint domain, under which the account has its host.
struct StorageDestination {
  std::string policy;
  std::string endpoint_domain;
  // A local-services build's storage stand-in, "https://127.0.0.1:PORT", which then takes links
  // under the bucket's path as the account host does; empty in shipped builds. Any other form
  // admits nothing.
  std::string local_origin;
};

// How requests reach the storage. The program uses the defaults: the system's trust store, the
// host names as they are, 180 seconds.
struct UploadTransport {
  // A CA bundle trusted instead of the system's; empty for the system store.
  std::string ca_file;
  // Connection targets in libcurl's "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT" form.
  std::vector<std::string> connect_to;
  std::chrono::milliseconds time_limit = kUploadTimeLimit;
};

// What vault_upload_pdf uses. The program manages none of it and so gets the built-in policy
// and the default transport; a frame that manages an UploadSettings state (tests against a
// local storage stand-in) gets that one instead.
struct UploadSettings {
  StorageDestination destination;
  UploadTransport transport;
};
UploadSettings builtin_upload_settings();
UploadSettings upload_settings_of(const frame::App& app);

// The link as the parser reads it, when it points into the policy's account or bucket over
// https, without user name, password, port (443 written out is dropped by the parser) or
// fragment, and its host is written in the link exactly as the parser serialises it (letter
// case aside): no percent-escapes, no characters beyond ASCII, no trailing dot. A link of the
// local origin, with its port, follows the same rules with the account host's path.
Result<url::Url> check_upload_url(const StorageDestination& destination, std::string_view link);

// The stored PDF of a reference, read whole up to the screening limit (26,214,400 bytes). Blocks.
Result<std::vector<std::uint8_t>> read_pdf_for_upload(Vault& vault, std::string_view item_id);

// The process's one upload client: made at the first upload, kept until the program ends.
// Requests run on its own thread, so no thread of the runtime waits for the network.
class UploadClient {
 public:
  using Done = std::function<void(Result<void>)>;
  virtual ~UploadClient() = default;
  // One PUT of body to url with Content-Type application/pdf; done runs once, on the client's
  // thread, with success for a 2xx status or the message for anything else.
  virtual void put_pdf(const url::Url& url, std::vector<std::uint8_t> body, const UploadTransport& transport,
                       Done done) = 0;
};
// A new client with its own thread; the thread stops when the last holder lets go.
Result<std::shared_ptr<UploadClient>> make_upload_client();

// Where the program keeps its one client: a managed state of the frame, filled at the first
// upload and kept until the program ends.
struct UploadClientSlot {
  std::shared_ptr<UploadClient> client;
};
Result<std::shared_ptr<UploadClient>> upload_client(const frame::App& app);

// The whole upload through the client, waiting for it: check, read, PUT. What
// vault_upload_pdf does after its arguments and the agreement, for callers that may block.
Result<void> upload_stored_pdf(Vault& vault, UploadClient& client, std::string_view item_id, std::string_view link,
                               const UploadSettings& settings);

}  // namespace app_lib::vault
