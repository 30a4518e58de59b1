// The person at the desktop saying yes: the one pending browser-approval request, the small
// window that asks, and the hand-over of its answer to the waiting pairing exchange.
//
// Guards against approving by accident: only windows labelled "connector-approval-<n>" may
// answer, an answer must name the current request n, an approval sooner than 600 ms after the
// request is ignored (a refusal is taken at any time), and the page arms its buttons late.
//
// Threads: the exchange waits on the runtime; the window is built and destroyed on the main
// thread; the command answers on the main thread. All of them meet only under the state's lock,
// held just to read or replace the entry and send the answer, never across a wait.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>  // before Asio: its awaitable.hpp uses std::exchange without it

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "frame/app.hpp"

namespace app_lib::native_connection {

inline constexpr std::string_view kApprovalLabelPrefix = "connector-approval-";
inline constexpr const char* kApprovalPage = "connector-approval.html";
inline constexpr const char* kApprovalTitle = "Connect to Folvendrix Desktop";
inline constexpr double kApprovalWidth = 500;
inline constexpr double kApprovalHeight = 400;
inline constexpr const char* kNotApprovalWindow = "Not an approval window";

inline constexpr std::chrono::milliseconds kApprovalWait{90'000};
inline constexpr std::chrono::milliseconds kApproveAfter{600};

// A one-shot channel of one answer. The sending end may be used from any thread; a sending end
// dropped unused delivers "no". Everything inside runs on the channel's own strand.
class AnswerChannel;

class AnswerSender {
 public:
  AnswerSender() = default;
  explicit AnswerSender(std::shared_ptr<AnswerChannel> channel) : channel_(std::move(channel)) {}
  AnswerSender(AnswerSender&& other) noexcept : channel_(std::exchange(other.channel_, nullptr)) {}
  AnswerSender& operator=(AnswerSender&& other) noexcept;
  AnswerSender(const AnswerSender&) = delete;
  AnswerSender& operator=(const AnswerSender&) = delete;
  ~AnswerSender();

  // Delivers the answer once; with nobody waiting any more it is simply lost.
  void send(bool answer);

 private:
  std::shared_ptr<AnswerChannel> channel_;
};

struct PendingApproval {
  std::uint64_t id = 0;  // ends the window's label
  AnswerSender reply;
  std::chrono::steady_clock::time_point created;  // approvals count only from approve_after on
};

// The managed state: at most one pending request (behind the frame's lock around this state)
// and the count of requests made so far.
struct Approval {
  Approval() = default;
  // The frame moves the state in once, before anyone shares it.
  Approval(Approval&& other) noexcept;
  Approval& operator=(Approval&&) = delete;

  std::optional<PendingApproval> pending;
  std::atomic<std::uint64_t> counter{0};

  // How soon after its request an approval counts.
  std::chrono::milliseconds approve_after = kApproveAfter;
  // Gives a new approval window the program's icon at its display scale; the shell supplies it.
  std::function<void(const frame::Window&)> set_window_icons;
};

// "connector-approval-" + n.
std::string approval_label(std::uint64_t n);
// The request number a label names: the prefix, then one optional "+" and decimal digits that
// fit 64 bits (leading zeros allowed); nullopt for anything else.
std::optional<std::uint64_t> approval_number(std::string_view label);

// Asks the user and waits at most `wait` for the answer; false at once when there is no
// Approval state, its lock is broken or the window cannot be handed to the main thread.
// Must be awaited on a strand (as the pipe server's task runs).
boost::asio::awaitable<bool> await_approval(frame::App app, std::chrono::milliseconds wait = kApprovalWait);

// The same, for an exchange that is itself abandoned at `abandon_at`: when that comes first the
// wait ends with nullopt and leaves the entry and its window in place, as an exchange dropped
// where it stands does.
boost::asio::awaitable<std::optional<bool>> await_approval_until(frame::App app, std::chrono::milliseconds wait,
                                                                 std::chrono::steady_clock::time_point abandon_at);

// Main thread: builds the approval window for request n. A window that cannot be built is a
// refusal of n.
void show_approval_window(const frame::App& app, const std::string& label, std::uint64_t n);

// Main thread: the window of request n is gone (closed by any means): a refusal of n. Every
// other event is ignored.
void on_approval_window_event(const frame::App& app, std::uint64_t n, const frame::WindowEvent& event);

// The frame's window-event handler for approval windows (the frame has no per-window listeners):
// routes the events of every window labelled as an approval window to on_approval_window_event.
void handle_approval_window_event(const frame::App& app, const frame::Window& window, const frame::WindowEvent& event);

// Hands the answer to request n: true when it was taken. Not taken: no Approval state, a broken
// lock, no pending request or another one, or an approval sooner than approve_after.
bool resolve_approval(const frame::App& app, std::uint64_t n, bool answer);

// The command's body: the calling window's label must name a request, else kNotApprovalWindow.
// A taken answer closes the calling window as its close button would.
Result<bool> connector_approve(const frame::Window& window, bool approved, const frame::App& app);

}  // namespace app_lib::native_connection
