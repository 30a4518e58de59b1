// The host program's run: identity, request, bridge, exchange, reply.
#include "browser_host/host.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "native_connection/native_exchange.hpp"
#include "native_connection/native_frame.hpp"

namespace app_lib::browser_host {

namespace asio = boost::asio;
using nlohmann::json;

namespace {

constexpr std::string_view kChromiumScheme = "chrome-extension://";
constexpr std::string_view kManifestSuffix = ".json";

// Reads exactly size bytes, blocking; false at the end of input or on an error.
bool read_exactly(int fd, std::uint8_t* out, std::size_t size) {
  // Counts the bytes already stored. A pipe may hand over less than asked: for a size of 4, reads
  // of 1 and 3 bytes end the loop with done at 4.
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, out + done, size - done);
    if (n > 0) {
      done += std::size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor left non-blocking by whoever started us: wait for it as a blocking read would.
      pollfd wait{fd, POLLIN, 0};
      // Waits without a time limit. An interrupted poll just goes round to read again, and a
      // hang-up also wakes it, after which read reports the end of input.
      if (::poll(&wait, 1, -1) < 0 && errno != EINTR) return false;
    } else {
      // Zero from read is the end of input. Bytes stored so far stay in out, but the caller gets
      // false and must not use them.
      return false;
    }
  }
  return true;
}

void write_all(int fd, const std::uint8_t* data, std::size_t size) {
  // A short write continues from done, so the bytes go out in order and none is sent twice.
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += std::size_t(n);
  }
}

Result<json> pair_through_desktop(std::span<const std::string> args, int input_fd, const HostOptions& options) {
  auto origin = browser_identity(args);
  if (!origin) return origin.error();
  // Refused before standard input is touched, so an unknown caller learns nothing more.
  if (!native_connection::allowed_browser_origin(*origin)) return make_error(kNotAuthorized);

  auto request = read_browser_request(input_fd);
  if (!request) return request.error();
  const json& value = *request;
  // The object test comes first because the member lookups below rely on it. A misspelt or
  // additional member refuses the whole request instead of being ignored.
  if (!value.is_object() || !keys_allowed(value)) return make_error(kUnsupportedAction);
  const auto action = value.find("action");
  if (action == value.end() || !action->is_string() || action->get_ref<const std::string&>() != "connect")
    return make_error(kUnsupportedAction);
  std::string browser = native_connection::request_browser_field(value);
  std::string install = native_connection::request_install_field(value);

  // The bridge is read after the origin and the request have passed, so a refused run ends without
  // looking at it.
  auto bridge = native_connection::read_bridge();
  if (!bridge) return bridge.error();

  // The runtime exists only for the exchange and is gone before the reply is written.
  std::optional<asio::io_context> io;
  try {
    // The hint of 1 says that one thread runs this context, as with_expiry requires; its shared
    // state has no locks.
    io.emplace(1);
  } catch (...) { return make_error(kCannotStart); }
  std::optional<Result<json>> result;
  // The lambda owns the bridge and the strings, and run_exchange takes them by value, so the
  // coroutine keeps its own copies across suspensions.
  Exchange exchange = [bridge = std::move(*bridge), origin = std::move(*origin), browser = std::move(browser),
                       install = std::move(install)](std::shared_ptr<ExchangeLine> line) {
    return run_exchange(bridge, origin, browser, install, std::move(line));
  };
  // Capturing result and options by reference works because run below returns before this function
  // does. An exception is swallowed by the completion handler and shows up as an empty result.
  asio::co_spawn(
      *io,
      [&result, &options, exchange = std::move(exchange)]() -> asio::awaitable<void> {
        result.emplace(co_await with_expiry(options.expiry, exchange));
      },
      [](std::exception_ptr) {});
  // Returns when no work is left. After an expiry that includes the abandoned exchange, which must
  // first notice its closed pipe and unwind.
  io->run();
  io.reset();
  if (!result) return make_error(kCannotStart);
  return std::move(*result);
}

}  // namespace

// Arguments "host", "/x/host.json", "abc" give "firefox:abc"; that prefix keeps Firefox ids apart
// from Chromium origins. A manifest path without a following argument is a missing identity.
Result<std::string> browser_identity(std::span<const std::string> args) {
  if (args.size() < 2) return make_error(kMissingIdentity);
  const std::string& first = args[1];
  // Chrome and Edge add options after the origin; they play no part.
  if (first.size() >= kChromiumScheme.size() && first.starts_with(kChromiumScheme)) return first;
  if (first.size() >= kManifestSuffix.size() && first.ends_with(kManifestSuffix) && args.size() >= 3)
    return "firefox:" + args[2];
  return make_error(kMissingIdentity);
}

Result<json> read_browser_request(int input_fd) {
  std::array<std::uint8_t, 4> header{};
  if (!read_exactly(input_fd, header.data(), header.size())) return make_error(kMissingMessage);
  // The length is tested before the body is allocated, so a four-byte header cannot by itself
  // demand a buffer beyond the frame limit.
  const std::uint32_t length = native_connection::frame_length(header);
  if (!native_connection::frame_length_allowed(length)) return make_error(native_connection::kFrameBadSize);
  std::vector<std::uint8_t> body(length);
  if (!read_exactly(input_fd, body.data(), body.size())) return make_error(native_connection::kFrameIncomplete);
  return native_connection::parse_frame_body(body);
}

bool keys_allowed(const json& request) {
  // An empty object passes; the action test in pair_through_desktop is what turns it away.
  if (!request.is_object()) return false;
  for (const auto& [name, member] : request.items())
    if (name != "action" && name != "browser" && name != "install") return false;
  return true;
}

void write_browser_reply(int output_fd, const json& reply) {
  auto text = native_connection::frame_text(reply);
  if (!text) return;
  const auto header = native_connection::frame_header(std::uint32_t(text->size()));
  write_all(output_fd, header.data(), header.size());
  write_all(output_fd, reinterpret_cast<const std::uint8_t*>(text->data()), text->size());
}

int browser_host_main(std::span<const std::string> args, int input_fd, int output_fd, const HostOptions& options) {
  json reply;
  try {
    auto result = pair_through_desktop(args, input_fd, options);
    // The doubled braces make an object with one member named error, not an array of two strings.
    reply = result ? std::move(*result) : json{{"error", result.message()}};
  } catch (...) {
    // A broken invariant ends the run like any failure: with an answer and exit code 0.
    reply = json{{"error", kCannotStart}};
  }
  write_browser_reply(output_fd, reply);
  return 0;
}

}  // namespace app_lib::browser_host
