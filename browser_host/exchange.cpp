// The host's side of the pipe exchange, one straight chain under one deadline.
#include "browser_host/host.hpp"

#include <optional>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/json_document.hpp"
#include "connector_pairing/proof.hpp"
#include "connector_pairing/uuid_text.hpp"
#include "native_connection/native_exchange.hpp"
#include "native_connection/native_frame.hpp"
#include "native_connection/native_settings.hpp"
#include "platform/data_protection.hpp"

namespace app_lib::browser_host {

namespace asio = boost::asio;
using nlohmann::json;

namespace {

// Accepts a bridge when its pipe is the platform prefix followed by a UUID and its key decodes
// from hex. The remainder after the prefix is parsed as a whole, so a bare prefix or a name of
// another form is refused before a connection is tried.
bool bridge_usable(const native_connection::Bridge& bridge) {
  const std::string_view pipe = bridge.pipe;
  return pipe.size() >= platform::kPipePrefix.size() && pipe.starts_with(platform::kPipePrefix) &&
         connector::parse_uuid(pipe.substr(platform::kPipePrefix.size())) && connector::decode_key_hex(bridge.key);
}

// The sealed outcome as bytes, when the reply holds an array of byte values.
std::optional<std::vector<std::uint8_t>> sealed_bytes(const json& reply) {
  // Null means the reply is no object, has no sealed array, or holds an item outside 0 to 255. An
  // empty array is not a failure here: it gives an empty vector.
  if (!reply.is_object()) return std::nullopt;
  const auto sealed = reply.find("sealed");
  if (sealed == reply.end() || !sealed->is_array()) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(sealed->size());
  for (const json& item : *sealed) {
    // The JSON library stores integers as unsigned or signed, so both kinds are tested before
    // narrowing. 255 is kept as one byte; 256, -1 and 1.0 each discard the whole array instead of
    // being truncated.
    if (item.is_number_unsigned() && item.get<std::uint64_t>() <= 255)
      bytes.push_back(std::uint8_t(item.get<std::uint64_t>()));
    else if (item.is_number_integer() && item.get<std::int64_t>() >= 0 && item.get<std::int64_t>() <= 255)
      bytes.push_back(std::uint8_t(item.get<std::int64_t>()));
    else
      return std::nullopt;
  }
  return bytes;
}

// Detaches the line when the pipe client goes, however the exchange ends.
struct LineHold {
  // May be null, since run_exchange can be called without a line.
  std::shared_ptr<ExchangeLine> line;
  ~LineHold() {
    if (line) line->detach();
  }
};

}  // namespace

// A line abandoned while the pipe was still being opened had no socket to close. The flag
// remembers that, and the new socket is closed here, so the read that follows fails instead of
// waiting.
void ExchangeLine::attach(platform::PipeSocket& socket) {
  socket_ = &socket;
  if (abandoned_) abandon();
}

// The flag is set before the socket is looked at, so the call also counts when nothing is attached
// yet. After detach the pointer is null and no closed or destroyed pipe is touched.
void ExchangeLine::abandon() {
  abandoned_ = true;
  if (socket_ != nullptr) {
    boost::system::error_code ignored;
    socket_->close(ignored);
  }
}

asio::awaitable<Result<json>> run_exchange(native_connection::Bridge bridge, std::string origin, std::string browser,
                                           std::string install, std::shared_ptr<ExchangeLine> line) {
  // This runs before the first suspension, so a refused bridge can end the exchange while
  // with_expiry is still starting it.
  if (!bridge_usable(bridge)) co_return make_error(native_connection::kInvalidBridge);

  auto connected = co_await platform::connect_pipe(co_await asio::this_coro::executor, bridge.pipe);
  if (!connected) co_return make_error(kOpenDesktopAgain);
  platform::PipeSocket& pipe = *connected;
  // Declared after connected, so it is destroyed first: the line forgets the socket before the
  // socket itself goes away. Swapping the two would leave the line with a dangling pointer for a
  // moment.
  LineHold hold{line};
  if (line) line->attach(pipe);

  auto message = co_await native_connection::read_frame(pipe);
  if (!message) co_return message.error();
  const json& challenge_message = *message;
  if (!challenge_message.is_object()) co_return make_error(kInvalidConnectionMessage);
  const auto member = challenge_message.find("challenge");
  if (member == challenge_message.end() || !member->is_string()) co_return make_error(kInvalidConnectionMessage);
  // The proofs take the challenge as it came, not reformatted.
  const std::string challenge = member->get<std::string>();
  if (!connector::parse_uuid(challenge)) co_return make_error(kInvalidChallenge);

  // The nonce is new for this exchange and goes into both signed texts, so a reply proof made for
  // another exchange does not match this one.
  const std::string nonce = connector::new_uuid_v4();
  // Browser and install are joined by a newline into the last signed field. The reply text has
  // sealed_text in that place and the word "response" in front, so a request proof cannot serve as
  // a reply proof.
  const std::string request_text =
      native_connection::native_signed_text("request", challenge, nonce, origin, browser + "\n" + install);
  json request = json::object();
  request["browser"] = browser;
  request["install"] = install;
  request["nonce"] = nonce;
  request["origin"] = origin;
  request["proof"] = connector::sign_proof(bridge.key, request_text);
  if (auto sent = co_await native_connection::write_frame(pipe, request); !sent) co_return sent.error();

  auto answer = co_await native_connection::read_frame(pipe);
  if (!answer) co_return answer.error();
  const json& reply = *answer;
  // The proof covers the sealed member as read here; "null" when there is none.
  std::string sealed_text = "null";
  // The member is dumped again in compact form, so the array 1, 2 becomes [1,2] with no spaces.
  // The replace handler keeps invalid UTF-8 from throwing; changing these dump settings changes
  // the text the proof is checked against.
  if (reply.is_object())
    if (const auto sealed = reply.find("sealed"); sealed != reply.end())
      sealed_text = sealed->dump(-1, ' ', false, json::error_handler_t::replace);
  const auto proof = reply.is_object() ? reply.find("proof") : reply.end();
  if (!reply.is_object() || proof == reply.end() || !proof->is_string())
    co_return make_error(kInvalidConnectionMessage);
  const std::string reply_text =
      native_connection::native_signed_text("response", challenge, nonce, origin, sealed_text);
  // The proof is checked before the sealed bytes are converted, unsealed or parsed. A verified
  // reply without a sealed member therefore passes here and ends as kInvalidReply below.
  if (!connector::verify_proof(bridge.key, reply_text, proof->get_ref<const std::string&>()))
    co_return make_error(kNotVerified);

  auto bytes = sealed_bytes(reply);
  if (!bytes) co_return make_error(kInvalidReply);
  auto outcome = platform::unseal_for_user(std::move(*bytes));
  if (!outcome) co_return outcome.error();
  auto value = base::parse_json_document(*outcome);
  if (!value) co_return make_error(kInvalidReply);
  co_return std::move(*value);
}

asio::awaitable<Result<json>> with_expiry(std::chrono::steady_clock::duration limit, Exchange exchange) {
  const auto executor = co_await asio::this_coro::executor;
  // Shared ownership is needed because after an expiry with_expiry returns while the exchange
  // coroutine may still be unwinding, and that coroutine still uses the line, the result and the
  // timer.
  struct Race {
    explicit Race(const asio::any_io_executor& ex) : deadline(ex) {}
    asio::steady_timer deadline;
    std::shared_ptr<ExchangeLine> line = std::make_shared<ExchangeLine>();
    std::optional<Result<json>> result;
    std::exception_ptr failure;
    bool over = false;
  };
  auto race = std::make_shared<Race>(executor);
  race->deadline.expires_after(limit);
  asio::co_spawn(
      executor,
      [race, exchange = std::move(exchange)]() -> asio::awaitable<void> {
        auto result = co_await exchange(race->line);
        race->result.emplace(std::move(result));
        race->over = true;
        // Cancelling wakes the wait below early. If no wait has started there is nothing to wake,
        // which is why over is set first and tested before waiting.
        race->deadline.cancel();
      },
      [race](std::exception_ptr failure) {
        if (!failure) return;
        race->failure = failure;
        race->over = true;
        race->deadline.cancel();
      });
  // The exchange may be over before its first wait (a bridge it refuses at once).
  if (!race->over) {
    boost::system::error_code ec;
    // A cancelled wait reports an error; redirecting it into ec keeps it from being thrown. Timer
    // expiry and cancellation both continue below, where the stored state tells them apart.
    co_await race->deadline.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
  if (race->failure) std::rethrow_exception(race->failure);
  // The result is looked at before the expiry is declared, so an exchange that finished just as
  // the timer fired still delivers its answer.
  if (race->result) co_return std::move(*race->result);
  race->line->abandon();
  co_return make_error(native_connection::kExpired);
}

}  // namespace app_lib::browser_host
