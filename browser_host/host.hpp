// The browser host: one pairing attempt per run. It takes the calling extension's identity from
// the command line, reads one framed request on standard input, performs one signed exchange
// with the running desktop program over its pipe, writes one framed reply and ends with exit
// code 0. Every failure becomes the reply {"error": message}.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>  // before Asio: its awaitable.hpp uses std::exchange without it

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "native_connection/bridge.hpp"
#include "platform/local_pipe.hpp"

namespace app_lib::browser_host {

inline constexpr const char* kMissingIdentity = "Missing browser identity";
inline constexpr const char* kNotAuthorized = "This connector is not authorized for this desktop build";
inline constexpr const char* kMissingMessage = "Missing browser message";
inline constexpr const char* kUnsupportedAction = "Unsupported browser action";
inline constexpr const char* kCannotStart = "Cannot start browser connection";
inline constexpr const char* kOpenDesktopAgain =
    "Open Folvendrix Desktop, then click Connect again. Another approval may already be open.";
inline constexpr const char* kInvalidConnectionMessage = "Invalid browser connection message";
inline constexpr const char* kInvalidChallenge = "Invalid desktop challenge";
inline constexpr const char* kNotVerified = "Desktop could not be verified";
inline constexpr const char* kInvalidReply = "Invalid desktop reply";

struct HostOptions {
  // From opening the pipe to the unsealed reply, the user's decision included (the desktop
  // gives that decision 90 seconds).
  std::chrono::steady_clock::duration expiry = std::chrono::seconds(92);
};

// The browser origin from the command line (argument 0 is the program): Chromium browsers pass
// "chrome-extension://<id>/" first; Firefox passes its manifest path, then the extension id.
Result<std::string> browser_identity(std::span<const std::string> args);

// One frame from the descriptor with blocking reads; nothing after it is read.
Result<nlohmann::json> read_browser_request(int input_fd);

// Whether every member name is `action`, `browser` or `install`.
bool keys_allowed(const nlohmann::json& request);

// The reply as one frame, or nothing at all when its text is over the frame limit; write errors
// are ignored, there is no one left to tell.
void write_browser_reply(int output_fd, const nlohmann::json& reply);

// Lets the expiry end an exchange from outside: closing its pipe client ends every wait on it.
class ExchangeLine {
 public:
  void attach(platform::PipeSocket& socket);
  void detach() { socket_ = nullptr; }
  void abandon();

 private:
  platform::PipeSocket* socket_ = nullptr;
  bool abandoned_ = false;
};

// The host's side of the pipe exchange: tests the bridge, opens the pipe once, answers the
// challenge with a signed request and returns the unsealed content of the desktop's proved reply.
// The pipe client lives exactly as long as the exchange.
boost::asio::awaitable<Result<nlohmann::json>> run_exchange(native_connection::Bridge bridge, std::string origin,
                                                            std::string browser, std::string install,
                                                            std::shared_ptr<ExchangeLine> line = nullptr);

using Exchange = std::function<boost::asio::awaitable<Result<nlohmann::json>>(std::shared_ptr<ExchangeLine>)>;

// The exchange's result, or native_connection::kExpired when the limit passes first; the exchange is then
// abandoned and its pipe client closed at once. For a single-threaded io_context.
boost::asio::awaitable<Result<nlohmann::json>> with_expiry(std::chrono::steady_clock::duration limit,
                                                           Exchange exchange);

// The whole run: arguments as the browser gave them (argument 0 included), the descriptors of
// the request and the reply. Returns the exit code, always 0.
int browser_host_main(std::span<const std::string> args, int input_fd, int output_fd, const HostOptions& options = {});

}  // namespace app_lib::browser_host
