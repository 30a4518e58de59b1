// PUT requests in the background: one multi handle on a thread of its own, so concurrent
// requests share connections and no thread of the caller's waits on the network. Redirects
// are never followed; certificate checks are always on.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app_lib::https {

struct PutRequest {
  // Sent exactly as given: the path is not tidied again.
  std::string url;
  std::string content_type;
  std::vector<std::uint8_t> body;
  // A CA file trusted instead of the system's store; empty for the system's.
  std::string ca_file;
  // Connection targets in libcurl's "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT" form.
  std::vector<std::string> connect_to;
  std::chrono::milliseconds time_limit{std::chrono::minutes(3)};
};

class PutClient {
 public:
  // The answer's status, or none when no answer came.
  using Done = std::function<void(std::optional<long> status)>;
  virtual ~PutClient() = default;
  // done runs once: on the client's thread, or at once on the caller's when the request
  // cannot be set up.
  virtual void put(PutRequest request, Done done) = 0;
};

// A new client with its own thread; the thread stops when the last holder lets go. Null when
// the library or the thread cannot start.
std::shared_ptr<PutClient> make_put_client();

}  // namespace app_lib::https
