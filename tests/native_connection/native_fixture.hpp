// What the pairing tests share: a desktop core on the headless frame with the approval state,
// the approval command and the approval windows' event handler, as the program wires them; a
// way to run coroutines on its runtime; and a stand-in for the browser host's side of the pipe.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <nlohmann/json.hpp>

#include "connector_pairing/proof.hpp"
#include "connector_pairing/uuid_text.hpp"
#include "frame/dispatcher.hpp"
#include "frame/headless/headless_backend.hpp"
#include "frame/runtime.hpp"
#include "native_connection/approval.hpp"
#include "native_connection/native_connection_commands.hpp"
#include "native_connection/native_exchange.hpp"
#include "native_connection/native_frame.hpp"
#include "native_connection/native_settings.hpp"
#include "platform/data_protection.hpp"
#include "platform/local_pipe.hpp"
#include "support/headless_app.hpp"

namespace app_lib::testing {

namespace asio = boost::asio;
namespace nc = native_connection;
using nlohmann::json;
using namespace std::chrono_literals;

inline const std::string kChromeOrigin = "chrome-extension://kmepbhoacjfnlgidkcfmobepjhnialgd/";

// The pairing part of the program's assembly.
inline frame::Builder pairing_builder(nc::Approval approval = {}) {
  frame::Builder builder;
  builder.manage(std::move(approval));
  builder.invoke_handler([](frame::Invoke& call) {
    static const commands::Dispatcher dispatcher(native_connection_command_rows());
    return dispatcher.dispatch(call);
  });
  builder.on_window_event(&nc::handle_approval_window_event);
  return builder;
}

// Runs the coroutine on a strand of the application's runtime, as the pipe server runs.
template <class T>
std::future<T> spawn_on(frame::App& app, asio::awaitable<T> task) {
  return asio::co_spawn(asio::make_strand(app.runtime().io()), std::move(task), asio::use_future);
}

template <class T>
bool ready_within(std::future<T>& future, std::chrono::milliseconds limit) {
  return future.wait_for(limit) == std::future_status::ready;
}

inline std::optional<frame::headless::WindowRecord> window_record(HeadlessApp& running, const std::string& label) {
  for (const auto& record : running.recorder().windows())
    if (record.label == label) return record;
  return std::nullopt;
}

inline bool window_open(HeadlessApp& running, const std::string& label) {
  auto record = window_record(running, label);
  return record && !record->destroyed;
}

// Waits until the window is open (or, with open = false, gone).
inline bool wait_window(HeadlessApp& running, const std::string& label, bool open = true,
                        std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (window_open(running, label) == open) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// Waits until an approval of the pending request counts: its guard time, from when the request
// was made, is over. False when there is no pending request.
inline bool wait_guard_time(HeadlessApp& running) {
  std::chrono::steady_clock::time_point counts_from;
  {
    auto lock = running.app().state<nc::Approval>()->lock();
    if (!lock || !(*lock)->pending) return false;
    counts_from = (*lock)->pending->created + (*lock)->approve_after;
  }
  std::this_thread::sleep_until(counts_from);
  return true;
}

inline std::vector<std::string> approval_labels(HeadlessApp& running) {
  std::vector<std::string> labels;
  for (const std::string& label : running.recorder().created_labels())
    if (label.starts_with(nc::kApprovalLabelPrefix)) labels.push_back(label);
  return labels;
}

// connector_approve as the page in that window calls it.
inline frame::InvokeResponse answer(HeadlessApp& running, const std::string& label, bool approved) {
  return frame::headless::invoke(running.app(), label, "connector_approve", json{{"approved", approved}}.dump()).get();
}

// The person at the desktop: waits for the next approval window, then answers after `delay`
// (or closes it), from a thread of its own.
class Approver {
 public:
  enum class Act { Approve, Decline, Close };
  Approver(HeadlessApp& running, Act act, std::chrono::milliseconds delay = 700ms, std::string label = "")
      : thread_([&running, act, delay, label, this] {
          const std::string target = label.empty() ? next_label(running) : label;
          if (target.empty() || !wait_window(running, target)) return;
          std::this_thread::sleep_for(delay);
          seen_label_ = target;
          if (act == Act::Close) {
            frame::headless::request_close(running.app(), target);
          } else {
            reply_ = answer(running, target, act == Act::Approve);
          }
        }) {}
  ~Approver() { join(); }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  const std::string& label() {
    join();
    return seen_label_;
  }
  const std::optional<frame::InvokeResponse>& reply() {
    join();
    return reply_;
  }

 private:
  static std::string next_label(HeadlessApp& running) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const std::string& label : approval_labels(running))
        if (window_open(running, label)) return label;
      std::this_thread::sleep_for(5ms);
    }
    return {};
  }
  std::string seen_label_;
  std::optional<frame::InvokeResponse> reply_;
  std::thread thread_;
};

// ---------------------------------------------------------------- the host's side of the pipe

// What the stand-in host sends as message 2; `tamper` changes it last, `send` = false sends nothing.
struct HostRequest {
  std::string origin = kChromeOrigin;
  std::string browser = "Chrome";
  std::string install = "0123abcd";
  std::string nonce = connector::new_uuid_v4();
  std::optional<std::string> signing_key;  // default: the pipe key
  std::function<void(json&)> tamper;
  bool send = true;
  bool close_after_send = false;  // gone before the reply comes
};

struct HostSide {
  bool connected = false;
  std::string challenge;
  std::optional<json> reply;                  // message 3
  std::string ended;                          // the reader's text when no reply came
  std::chrono::milliseconds closed_after{0};  // from the challenge to the end of the stream
  // From the start of the connect to the end of the stream: the desktop's deadlines all begin
  // after it, so it is never shorter than they are, however late the challenge was read.
  std::chrono::milliseconds open_for{0};
};

// One exchange as the browser host makes it, on an io_context of the calling thread.
inline HostSide host_exchange(const std::string& pipe_name, const std::string& pipe_key, HostRequest request,
                              std::chrono::milliseconds limit = 30s) {
  asio::io_context io;
  HostSide side;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        const auto connecting_at = std::chrono::steady_clock::now();
        auto connected = co_await platform::connect_pipe(io.get_executor(), pipe_name);
        if (!connected) {
          side.ended = connected.message();
          co_return;
        }
        side.connected = true;
        platform::PipeSocket socket = std::move(*connected);
        asio::steady_timer guard(io, limit);
        guard.async_wait([&socket](boost::system::error_code ec) {
          if (!ec) socket.close();
        });
        auto challenge = co_await native_connection::read_frame(socket);
        if (!challenge) {
          side.ended = challenge.message();
          co_return;
        }
        const auto challenged_at = std::chrono::steady_clock::now();
        side.challenge = (*challenge).value("challenge", "");
        if (request.send) {
          const std::string text = native_connection::native_signed_text(
              "request", side.challenge, request.nonce, request.origin, request.browser + "\n" + request.install);
          json message = json::object();
          message["browser"] = request.browser;
          message["install"] = request.install;
          message["nonce"] = request.nonce;
          message["origin"] = request.origin;
          message["proof"] = connector::sign_proof(request.signing_key.value_or(pipe_key), text);
          if (request.tamper) request.tamper(message);
          auto sent = co_await native_connection::write_frame(socket, message);
          if (!sent) {
            side.ended = sent.message();
            co_return;
          }
          if (request.close_after_send) {
            guard.cancel();
            socket.close();
            co_return;
          }
        }
        auto reply = co_await native_connection::read_frame(socket);
        const auto ended_at = std::chrono::steady_clock::now();
        side.closed_after = std::chrono::duration_cast<std::chrono::milliseconds>(ended_at - challenged_at);
        side.open_for = std::chrono::duration_cast<std::chrono::milliseconds>(ended_at - connecting_at);
        guard.cancel();
        if (reply)
          side.reply = *reply;
        else
          side.ended = reply.message();
      },
      asio::detached);
  io.run();
  return side;
}

// The outcome inside message 3: its proof checked under the pipe key, its bytes unsealed.
inline std::optional<json> open_reply(const HostSide& side, const std::string& pipe_key, const HostRequest& request) {
  if (!side.reply || !side.reply->is_object()) return std::nullopt;
  const json& reply = *side.reply;
  if (!reply.contains("sealed") || !reply.contains("proof") || !reply["proof"].is_string()) return std::nullopt;
  const std::string text = native_connection::native_signed_text("response", side.challenge, request.nonce,
                                                                 request.origin, reply["sealed"].dump());
  if (!connector::verify_proof(pipe_key, text, reply["proof"].get<std::string>())) return std::nullopt;
  auto plain = platform::unseal_for_user(reply["sealed"].get<std::vector<std::uint8_t>>());
  if (!plain) return std::nullopt;
  return json::parse(*plain, nullptr, false);
}

}  // namespace app_lib::testing
