/*
 * Asks the user in a separate window whether to approve a request while a coroutine waits for the
 * answer. The request becomes a numbered entry in the shared Approval state, and the window's
 * label carries the same number. A click, the window's destruction or a newer request settles the
 * entry through its AnswerSender, which wakes the coroutine over an AnswerChannel; otherwise a
 * deadline ends the wait. The entry is taken out under the state's lock and only when the number
 * matches, so late events from an old window cannot answer a newer request.
 */
#include "native_connection/approval.hpp"

#include <algorithm>

#include <boost/asio/async_result.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <spdlog/spdlog.h>

#include "base/decimal.hpp"

namespace app_lib::native_connection {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

// The answer and the timer live on one strand, so a send that races the start of a wait can
// neither be lost nor touch the timer while the wait is being set up.
class AnswerChannel : public std::enable_shared_from_this<AnswerChannel> {
 public:
  explicit AnswerChannel(asio::any_io_executor executor) : strand_(asio::make_strand(executor)), timer_(strand_) {}

  // nullopt: the sending end went away unused, which counts as "no".
  void deliver(std::optional<bool> answer) {
    // Callers may be on any thread, so the work is posted to the strand; self keeps the channel
    // alive until it runs. The first delivery wins and later ones are dropped.
    asio::post(strand_, [self = shared_from_this(), answer] {
      if (self->delivered_) return;
      self->delivered_ = true;
      self->answer_ = answer.value_or(false);
      self->timer_.cancel();
    });
  }

  // Completes with the answer, or with nullopt when the deadline comes first.
  template <class Token>
  auto async_receive(Clock::time_point deadline, Token&& token) {
    return asio::async_initiate<Token, void(std::optional<bool>)>(
        [self = shared_from_this(), deadline](auto handler) {
          asio::post(self->strand_, [self, deadline, handler = std::move(handler)]() mutable {
            // An answer delivered before the wait began had no timer to cancel, so it is picked up
            // here.
            if (self->delivered_) return complete(std::move(handler), self->answer_, self->strand_);
            self->timer_.expires_at(deadline);
            // Expiry and cancellation both end here, so the error code is ignored and delivered_
            // tells them apart.
            self->timer_.async_wait([self, handler = std::move(handler)](boost::system::error_code) mutable {
              std::optional<bool> out;
              if (self->delivered_) out = self->answer_;
              complete(std::move(handler), out, self->strand_);
            });
          });
        },
        token);
  }

 private:
  template <class Handler>
  static void complete(Handler handler, std::optional<bool> value, const asio::strand<asio::any_io_executor>& strand) {
    // The handler runs on its own executor, so a waiting coroutine resumes where it belongs; the
    // strand is only the fallback.
    auto executor = asio::get_associated_executor(handler, strand);
    asio::dispatch(executor, [handler = std::move(handler), value]() mutable { std::move(handler)(value); });
  }

  // Must stay declared before timer_, which is constructed from it.
  asio::strand<asio::any_io_executor> strand_;
  asio::steady_timer timer_;
  bool delivered_ = false;
  bool answer_ = false;
};

AnswerSender& AnswerSender::operator=(AnswerSender&& other) noexcept {
  if (this != &other) {
    // The channel being replaced gets its "no" first; without it, that waiter would sit until its
    // deadline.
    if (channel_) channel_->deliver(std::nullopt);
    channel_ = std::exchange(other.channel_, nullptr);
  }
  return *this;
}

AnswerSender::~AnswerSender() {
  if (channel_) channel_->deliver(std::nullopt);
}

void AnswerSender::send(bool answer) {
  // Emptying channel_ first means that a second send, or the destructor, finds nothing to deliver.
  if (auto channel = std::exchange(channel_, nullptr)) channel->deliver(answer);
}

Approval::Approval(Approval&& other) noexcept
    : pending(std::move(other.pending)),
      counter(other.counter.load()),
      approve_after(other.approve_after),
      set_window_icons(std::move(other.set_window_icons)) {}

std::string approval_label(std::uint64_t n) { return std::string(kApprovalLabelPrefix) + std::to_string(n); }

std::optional<std::uint64_t> approval_number(std::string_view label) {
  if (label.size() <= kApprovalLabelPrefix.size() || !label.starts_with(kApprovalLabelPrefix)) return std::nullopt;
  return base::parse_decimal_u64(label.substr(kApprovalLabelPrefix.size()));
}

namespace {

void destroy_approval_windows(const frame::App& app) {
  for (const frame::Window& window : app.windows())
    if (window.label().starts_with(kApprovalLabelPrefix)) window.destroy();
}

}  // namespace

// Returns nullopt only when abandon_at passes first. A refusal, an elapsed wait, missing state and
// a main thread that takes no work all give false.
asio::awaitable<std::optional<bool>> await_approval_until(frame::App app, std::chrono::milliseconds wait,
                                                          Clock::time_point abandon_at) {
  auto channel = std::make_shared<AnswerChannel>(co_await asio::this_coro::executor);
  auto state = app.state<Approval>();
  if (!state) co_return false;

  std::uint64_t n = 0;
  {
    // The lock is released before the old windows are destroyed, because their Destroyed event
    // leads to resolve_approval, which takes the same lock.
    auto lock = state->lock();
    if (!lock) co_return false;
    n = ++(*lock)->counter;
  }
  // A newer request replaces whatever an older one left open.
  destroy_approval_windows(app);
  {
    auto lock = state->lock();
    if (!lock) co_return false;
    // The older entry's sending end goes with it, which ends that exchange's wait as a "no".
    (*lock)->pending = PendingApproval{n, AnswerSender(channel), Clock::now()};
  }

  const std::string label = approval_label(n);
  if (!app.run_on_main_thread([app, label, n] { show_approval_window(app, label, n); })) co_return false;

  const Clock::time_point wait_deadline = Clock::now() + wait;
  // With a wait of 60 s and abandon_at 10 s away, silence ends after 10 s with nullopt; with
  // abandon_at 90 s away, it ends after 60 s as a "no".
  const bool abandon_first = abandon_at < wait_deadline;
  const std::optional<bool> received =
      co_await channel->async_receive(std::min(wait_deadline, abandon_at), asio::use_awaitable);
  // Dropped where it stands: the entry and the window stay for a later click or request.
  if (!received && abandon_first) co_return std::nullopt;

  const bool answer = received.value_or(false);
  // After a timeout this removes the entry, so a late click finds nothing to approve. If the entry
  // was already answered or replaced, the call changes nothing.
  resolve_approval(app, n, false);
  if (auto window = app.get_window(label)) window->destroy();
  co_return answer;
}

asio::awaitable<bool> await_approval(frame::App app, std::chrono::milliseconds wait) {
  const std::optional<bool> answer = co_await await_approval_until(app, wait, Clock::time_point::max());
  co_return answer.value_or(false);
}

void show_approval_window(const frame::App& app, const std::string& label, std::uint64_t n) {
  auto state = app.state<Approval>();
  if (!state) return;
  std::function<void(const frame::Window&)> set_icons;
  {
    auto lock = state->lock();
    if (!lock) return;
    // A request that ended before the main thread got here needs no window.
    if (!(*lock)->pending || (*lock)->pending->id != n) return;
    // Copied out so that the window is created and given its icons without holding the lock, which
    // resolve_approval needs on the failure path.
    set_icons = (*lock)->set_window_icons;
  }

  frame::WindowConfig config;
  config.label = label;
  config.title = kApprovalTitle;
  config.url = kApprovalPage;
  config.inner_size = {kApprovalWidth, kApprovalHeight};
  config.center = true;
  config.resizable = false;
  config.minimizable = false;
  config.maximizable = false;
  config.closable = true;
  config.always_on_top = true;
  config.focus = true;
  config.decorations = true;
  config.visible = true;
  auto window = app.create_window(config);
  if (!window) {
    spdlog::warn("[app_lib::native_connection::windows] Browser approval window failed: {}", window.message());
    // Answers "no" at once, so the coroutine need not wait out its deadline for a window that
    // never appeared.
    resolve_approval(app, n, false);
    return;
  }
  if (set_icons && window->native_handle() != nullptr) set_icons(*window);
}

void on_approval_window_event(const frame::App& app, std::uint64_t n, const frame::WindowEvent& event) {
  if (event.kind == frame::WindowEvent::Kind::Destroyed) resolve_approval(app, n, false);
}

void handle_approval_window_event(const frame::App& app, const frame::Window& window, const frame::WindowEvent& event) {
  // Windows whose label holds no approval number are ignored here.
  if (auto n = approval_number(window.label())) on_approval_window_event(app, *n, event);
}

bool resolve_approval(const frame::App& app, std::uint64_t n, bool answer) {
  auto state = app.state<Approval>();
  if (!state) return false;
  auto lock = state->lock();
  if (!lock) return false;
  Approval& approval = **lock;
  if (!approval.pending || approval.pending->id != n) return false;
  // A "yes" that comes too soon is refused but the entry stays, so a later click still counts.
  // With approve_after at 500 ms, a "yes" at 200 ms returns false and one at 500 ms is taken. A
  // "no" is never held back.
  if (answer && Clock::now() - approval.pending->created < approval.approve_after) return false;
  // The sender is moved out before the reset; destroyed in place, it would deliver "no" ahead of
  // the real answer.
  PendingApproval taken = std::move(*approval.pending);
  approval.pending.reset();
  taken.reply.send(answer);
  return true;
}

Result<bool> connector_approve(const frame::Window& window, bool approved, const frame::App& app) {
  // The number comes from the calling window's own label, so a page can answer only the request
  // its window was opened for.
  const auto n = approval_number(window.label());
  if (!n) return make_error(kNotApprovalWindow);
  const bool taken = resolve_approval(app, *n, approved);
  // Its destruction then finds no entry and changes nothing.
  if (taken) window.close();
  // False tells the page that its click did not count; the window then stays open.
  return taken;
}

}  // namespace app_lib::native_connection
