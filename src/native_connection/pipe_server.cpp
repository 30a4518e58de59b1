#include "native_connection/pipe_server.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <optional>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include "base/utf8.hpp"
#include "connector_pairing/proof.hpp"
#include "connector_pairing/uuid_text.hpp"
#include "frame/runtime.hpp"
#include "native_connection/approval.hpp"
#include "native_connection/native_exchange.hpp"
#include "native_connection/native_frame.hpp"
#include "platform/data_protection.hpp"

namespace app_lib::native_connection {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

constexpr std::size_t kBrowserChars = 32;
constexpr std::size_t kInstallBytes = 32;
constexpr std::size_t kDisplayNameBytes = 64;

// A member's text as the host sent and signed it; anything but a string signs as empty.
std::string raw_text(const json& request, const char* key) {
  const auto member = request.find(key);
  return member != request.end() && member->is_string() ? member->get<std::string>() : std::string();
}

const std::string* string_member(const json& request, const char* key) {
  const auto member = request.find(key);
  return member != request.end() && member->is_string() ? &member->get_ref<const std::string&>() : nullptr;
}

// The longest prefix of at most `limit` bytes that ends on a character boundary.
std::string_view cut_utf8(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0' || !base::is_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::string host_name() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return base::is_utf8(name) ? std::string(name) : std::string();
}

// Closes the socket when the timer runs out, which ends whatever read or write is waiting on it.
void close_at(asio::steady_timer& timer, Clock::time_point when, const std::shared_ptr<platform::PipeSocket>& socket) {
  timer.expires_at(when);
  timer.async_wait([socket](boost::system::error_code ec) {
    if (ec) return;
    boost::system::error_code ignored;
    socket->close(ignored);
  });
}

// Built outside the coroutine: g++ 12 rejects brace-built JSON objects inside one.
json challenge_message(const std::string& challenge) { return json{{"challenge", challenge}}; }
json outcome_message(const char* key, const std::string& text) { return json{{key, text}}; }
json reply_message(const std::string& proof, const json& sealed) { return json{{"proof", proof}, {"sealed", sealed}}; }

}  // namespace

Result<platform::PipeInstance> create_pipe_server(asio::any_io_executor executor, std::string_view pipe_name) {
  // The pipe's folder (ours alone, 0700) and the socket's own mode stand in for the per-user
  // access list; the layer refuses a folder it cannot trust, so no looser pipe is ever made.
  auto instance = platform::PipeInstance::create(std::move(executor), pipe_name);
  if (!instance) return make_error(kCannotStartApproval);
  return instance;
}

std::string display_browser(std::string_view browser) {
  std::string kept;
  for (char c : browser) {
    if (kept.size() == kBrowserChars) break;
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
                         c == '(' || c == ')' || c == '-' || c == '.';
    if (allowed) kept.push_back(c);
  }
  const auto first = kept.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return kept.substr(first, kept.find_last_not_of(' ') - first + 1);
}

std::string install_id(std::string_view install) {
  if (install.size() > kInstallBytes) return {};
  const bool hex = std::all_of(install.begin(), install.end(),
                               [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  return hex ? std::string(install) : std::string();
}

std::string browser_display_name(std::string_view browser, std::string_view install, std::string_view user,
                                 std::string_view computer) {
  std::string name = browser.empty() ? "Browser" : std::string(browser);
  if (!user.empty()) name += " \u00B7 " + std::string(user);
  if (!computer.empty()) name += " on " + std::string(computer);
  // install is ASCII hex by now, so 4 bytes are 4 characters.
  if (install.size() >= 4) name += " \u00B7 profile " + std::string(install.substr(0, 4));
  // The store takes names of up to 64 bytes: a byte cut keeps long user or computer names pairable.
  return std::string(cut_utf8(name, kDisplayNameBytes));
}

std::string browser_display_name(std::string_view browser, std::string_view install) {
  // USER and the host name stand in only where the variables are not set at all: one that is
  // set but empty counts as absent.
  std::optional<std::string> user = environment_text("USERNAME");
  if (std::getenv("USERNAME") == nullptr) user = environment_text("USER");
  std::optional<std::string> computer = environment_text("COMPUTERNAME");
  if (std::getenv("COMPUTERNAME") == nullptr) computer = host_name();
  return browser_display_name(browser, install, user.value_or(""), computer.value_or(""));
}

asio::awaitable<Result<void>> pipe_session(platform::PipeSocket client, std::string pipe_key, frame::App app,
                                           connector::BrowserConnectionsHandle connections, PipeOptions options) {
  auto executor = co_await asio::this_coro::executor;
  const Clock::time_point session_end = Clock::now() + options.session_limit;
  auto socket = std::make_shared<platform::PipeSocket>(std::move(client));
  asio::steady_timer session_timer(executor);
  close_at(session_timer, session_end, socket);
  struct Closer {
    std::shared_ptr<platform::PipeSocket> socket;
    ~Closer() {
      boost::system::error_code ignored;
      socket->close(ignored);
    }
  } closer{socket};

  const std::string challenge = connector::new_uuid_v4();
  const json first_message = challenge_message(challenge);
  if (auto sent = co_await write_frame(*socket, first_message); !sent) co_return sent;

  asio::steady_timer request_timer(executor);
  close_at(request_timer, std::min(session_end, Clock::now() + options.request_wait), socket);
  auto request = co_await read_frame(*socket);
  request_timer.cancel();
  if (!request) co_return request.error();

  const json& message = *request;
  if (!message.is_object()) co_return make_error("Request is not an object");
  const std::string* origin = string_member(message, "origin");
  const std::string* nonce = string_member(message, "nonce");
  if (origin == nullptr || nonce == nullptr) co_return make_error("Request without origin or nonce");
  // Signed as the host sent them; filtered only for what they become here.
  const std::string browser = raw_text(message, "browser");
  const std::string install = raw_text(message, "install");
  if (!allowed_browser_origin(*origin)) co_return make_error("Browser origin not allowed");
  if (!connector::parse_uuid(*nonce)) co_return make_error("Nonce is not a UUID");
  const std::string* proof = string_member(message, "proof");
  if (proof == nullptr) co_return make_error("Request without proof");
  const std::string signed_text = native_signed_text("request", challenge, *nonce, *origin, browser + "\n" + install);
  if (!connector::verify_proof(pipe_key, signed_text, *proof)) co_return make_error("Request proof does not verify");
  const Clock::time_point verified = Clock::now();

  const std::optional<bool> approved = co_await await_approval_until(app, options.approval_wait, session_end);
  // The exchange's own limit came first: dropped where it stands, nothing paired, nothing sent.
  if (!approved || Clock::now() >= session_end) co_return make_error("Exchange time is up");

  json outcome;
  std::string paired_id;
  if (!*approved) {
    outcome = outcome_message("error", kCancelled);
  } else if (Clock::now() - verified >= options.approval_expiry) {
    outcome = outcome_message("error", kExpired);
  } else {
    const std::string id = install_id(install);
    auto code = connector::pair_browser(*connections, browser_display_name(display_browser(browser), id), id);
    if (code) {
      paired_id = code->substr(0, code->find(':'));
      outcome = outcome_message("code", *code);
    } else {
      outcome = outcome_message("error", code.message());
    }
  }
  // A code that never reaches the browser must not hold one of the few pairing places.
  auto give_back = [&] {
    if (!paired_id.empty()) (void)connector::revoke_browser(*connections, paired_id);
  };

  const std::string outcome_text = outcome.dump();
  auto sealed = platform::seal_for_user(std::vector<std::uint8_t>(outcome_text.begin(), outcome_text.end()));
  if (!sealed) {
    give_back();
    co_return sealed.error();
  }
  const json sealed_array = *sealed;
  const std::string sealed_text = sealed_array.dump();
  const std::string reply_proof =
      connector::sign_proof(pipe_key, native_signed_text("response", challenge, *nonce, *origin, sealed_text));
  const json reply = reply_message(reply_proof, sealed_array);
  if (auto sent = co_await write_frame(*socket, reply); !sent) {
    give_back();
    co_return sent;
  }
  co_return Result<void>{};
}

asio::awaitable<void> pipe_server_task(platform::PipeInstance first, std::string pipe_name, std::string pipe_key,
                                       std::weak_ptr<frame::AppCore> app,
                                       connector::BrowserConnectionsHandle connections, PipeOptions options) {
  auto executor = co_await asio::this_coro::executor;
  asio::steady_timer pause(executor);
  std::optional<platform::PipeInstance> instance(std::move(first));
  for (;;) {
    auto client = co_await instance->accept_client();
    if (client) {
      if (auto core = app.lock()) {
        // An exchange that fails in an unforeseen way ends alone; the pipe goes on serving.
        try {
          (void)co_await pipe_session(std::move(*client), pipe_key, frame::App(std::move(core)), connections, options);
        } catch (const std::exception&) {}
      } else {
        co_return;  // the program has ended
      }
    } else {
      // A wait that fails at once would otherwise spin.
      pause.expires_after(options.retry_pause);
      boost::system::error_code ignored;
      co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
    // The name is released before the next instance claims it.
    instance.reset();
    for (;;) {
      auto next = create_pipe_server(executor, pipe_name);
      if (next) {
        instance.emplace(std::move(*next));
        break;
      }
      pause.expires_after(options.retry_pause);
      boost::system::error_code ignored;
      co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
  }
}

void start_pipe_server(const frame::App& app, platform::PipeInstance first, std::string pipe_name, std::string pipe_key,
                       connector::BrowserConnectionsHandle connections, PipeOptions options) {
  auto strand = asio::make_strand(app.runtime().io());
  asio::co_spawn(strand,
                 pipe_server_task(std::move(first), std::move(pipe_name), std::move(pipe_key),
                                  std::weak_ptr<frame::AppCore>(app.core()), std::move(connections), options),
                 asio::detached);
}

}  // namespace app_lib::native_connection
