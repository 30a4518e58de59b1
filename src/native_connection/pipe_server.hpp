// The desktop's side of pairing through the browser host: the named pipe the host opens and one
// exchange on it.
//
//   1 desktop -> host   {"challenge": fresh UUID}
//   2 host -> desktop   {"browser","install","nonce","origin","proof"}   within 10 s
//   3 desktop -> host   {"proof","sealed"}   the outcome {"code"} or {"error"}, sealed for the user
//
// Both proofs are keyed with the pipe key of the bridge file; a request that does not prove
// itself, or comes from an origin we do not know, is dropped without a word and opens no window.
// One exchange at a time, each at most 90 s from its connection; the server awaits each one.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>  // before Asio: its awaitable.hpp uses std::exchange without it

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "base/result.hpp"
#include "connector_pairing/browser_connections.hpp"
#include "frame/app.hpp"
#include "platform/local_pipe.hpp"

namespace app_lib::native_connection {

inline constexpr const char* kCannotStartApproval = "Cannot start browser connection approval";

// Every duration of the exchange; the defaults are the shipped ones, tests shorten them.
struct PipeOptions {
  std::chrono::milliseconds request_wait{10'000};     // for message 2, from the challenge
  std::chrono::milliseconds session_limit{90'000};    // the whole exchange, from the connection
  std::chrono::milliseconds approval_wait{90'000};    // for the user's answer, from the request
  std::chrono::milliseconds approval_expiry{90'000};  // an approval this late after the request is refused
  std::chrono::milliseconds retry_pause{250};         // between tries at a new pipe instance
};

// One listening instance of the pipe; the user's own processes are the only ones let in.
Result<platform::PipeInstance> create_pipe_server(boost::asio::any_io_executor executor, std::string_view pipe_name);

// Serves the pipe for the rest of the run: waits for a host, runs its exchange, then opens the
// next instance under the same name (retrying every retry_pause). A failed wait for a host is
// also answered with a new instance, so pairing stays possible for the rest of the run.
// Holds the application only while an exchange runs, so it never keeps a finished one alive.
boost::asio::awaitable<void> pipe_server_task(platform::PipeInstance first, std::string pipe_name, std::string pipe_key,
                                              std::weak_ptr<frame::AppCore> app,
                                              connector::BrowserConnectionsHandle connections,
                                              PipeOptions options = {});

// Spawns pipe_server_task on a strand of the application's runtime and leaves it running.
// The first instance must have been made on that runtime.
void start_pipe_server(const frame::App& app, platform::PipeInstance first, std::string pipe_name, std::string pipe_key,
                       connector::BrowserConnectionsHandle connections, PipeOptions options = {});

// One exchange on a connected pipe. Its errors only say why the exchange ended early; they never
// reach anyone (the host just sees the pipe close). Must be awaited on a strand.
boost::asio::awaitable<Result<void>> pipe_session(platform::PipeSocket client, std::string pipe_key, frame::App app,
                                                  connector::BrowserConnectionsHandle connections,
                                                  PipeOptions options = {});

// The request's `browser` as a display name takes: ASCII letters, digits, space, "(", ")", "-"
// and "." only, the first 32 of those, trimmed.
std::string display_browser(std::string_view browser);
// The request's `install` when it is at most 32 bytes of 0-9 and a-f, else empty.
std::string install_id(std::string_view install);

// The name of a browser paired through the host: browser (or "Browser"), " · " user, " on "
// computer, " · profile " and the first 4 characters of install, cut to at most 64 bytes on a
// character boundary. user and computer are taken as given (empty: absent).
std::string browser_display_name(std::string_view browser, std::string_view install, std::string_view user,
                                 std::string_view computer);
// The same with the user from USERNAME (else USER) and the computer from COMPUTERNAME (else the
// host name); a variable that is missing, empty or not UTF-8 counts as absent.
std::string browser_display_name(std::string_view browser, std::string_view install);

}  // namespace app_lib::native_connection
