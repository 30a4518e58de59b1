// The desktop's end of one pipe exchange, played by the test: its challenge, whatever reply a
// case needs, and what it saw of the host.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <nlohmann/json.hpp>

#include "connector_pairing/proof.hpp"
#include "connector_pairing/uuid_text.hpp"
#include "native_connection/native_exchange.hpp"
#include "native_connection/native_frame.hpp"
#include "native_connection/native_settings.hpp"
#include "platform/data_protection.hpp"
#include "platform/local_pipe.hpp"

namespace app_lib::testing {

using Bytes = std::vector<std::uint8_t>;
using nlohmann::json;

inline Bytes frame_of_text(std::string_view text) {
  const auto header = native_connection::frame_header(std::uint32_t(text.size()));
  Bytes out(header.begin(), header.end());
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

inline Bytes frame_of(const json& value) { return frame_of_text(value.dump()); }

inline std::string random_key() {
  return connector::uuid_simple(*connector::parse_uuid(connector::new_uuid_v4())) +
         connector::uuid_simple(*connector::parse_uuid(connector::new_uuid_v4()));
}

// The plain text sealed for this user, as the JSON array the desktop sends.
inline json sealed_array(std::string_view plain) {
  auto sealed = platform::seal_for_user(Bytes(plain.begin(), plain.end()));
  if (!sealed) throw std::runtime_error(sealed.message());
  return json(*sealed);
}

// The reply message for a request: `sealed` as given (absent when nullopt), proved under the key
// over the text of `sealed` unless a proof is given.
inline json reply_for(const std::string& key, const std::string& challenge, const json& request,
                      const std::optional<json>& sealed, const std::optional<json>& proof = std::nullopt) {
  json reply = json::object();
  const std::string sealed_text = sealed ? sealed->dump() : "null";
  if (sealed) reply["sealed"] = *sealed;
  reply["proof"] = proof ? *proof
                         : json(connector::sign_proof(key, native_connection::native_signed_text(
                                                               "response", challenge, request.value("nonce", ""),
                                                               request.value("origin", ""), sealed_text)));
  return reply;
}

struct DesktopScript {
  // The first message; a fresh {"challenge": uuid} when not given.
  std::optional<json> challenge_message;
  enum class After { Reply, CloseAfterChallenge, CloseAfterRequest, WaitForHostToClose } after = After::Reply;
  // The bytes of the third message, given the request and the challenge text sent.
  std::function<Bytes(const json& request, const std::string& challenge)> reply;
};

class FakeDesktop {
  boost::asio::io_context& io_;
  std::optional<platform::PipeInstance> instance_;

 public:
  FakeDesktop(boost::asio::io_context& io, std::string key)
      : io_(io), pipe_name(std::string(platform::kPipePrefix) + connector::new_uuid_v4()), key(std::move(key)) {
    auto created = platform::PipeInstance::create(io.get_executor(), pipe_name);
    if (!created) throw std::runtime_error(created.message());
    instance_.emplace(std::move(*created));
  }

  // Serves one exchange on the io_context.
  void serve(DesktopScript script) { boost::asio::co_spawn(io_, run(std::move(script)), boost::asio::detached); }

  // Replies with this outcome text, sealed and proved as the desktop does.
  static DesktopScript replying(std::string outcome_text, std::string key) {
    DesktopScript script;
    script.reply = [outcome_text = std::move(outcome_text), key = std::move(key)](const json& request,
                                                                                  const std::string& challenge) {
      return frame_of(reply_for(key, challenge, request, sealed_array(outcome_text)));
    };
    return script;
  }

  std::string pipe_name;
  std::string key;
  // What it saw.
  std::string challenge;
  std::optional<json> request;
  bool request_proof_ok = false;
  bool host_closed = false;

 private:
  boost::asio::awaitable<void> run(DesktopScript script) {
    auto accepted = co_await instance_->accept_client();
    if (!accepted) co_return;
    platform::PipeSocket client = std::move(*accepted);
    json first = script.challenge_message.value_or(json{{"challenge", connector::new_uuid_v4()}});
    if (first.is_object() && first.contains("challenge") && first["challenge"].is_string())
      challenge = first["challenge"].get<std::string>();
    if (!(co_await native_connection::write_frame(client, first))) co_return;
    if (script.after == DesktopScript::After::CloseAfterChallenge) co_return;
    auto got = co_await native_connection::read_frame(client);
    if (!got) co_return;
    request = *got;
    if (request->is_object() && request->contains("proof"))
      request_proof_ok =
          connector::verify_proof(key,
                                  native_connection::native_signed_text(
                                      "request", challenge, request->value("nonce", ""), request->value("origin", ""),
                                      request->value("browser", "") + "\n" + request->value("install", "")),
                                  request->value("proof", ""));
    if (script.after == DesktopScript::After::CloseAfterRequest) co_return;
    if (script.after == DesktopScript::After::WaitForHostToClose) {
      std::uint8_t byte;
      boost::system::error_code ec;
      co_await client.async_read_some(boost::asio::buffer(&byte, 1),
                                      boost::asio::redirect_error(boost::asio::use_awaitable, ec));
      host_closed = ec == boost::asio::error::eof;
      co_return;
    }
    const Bytes wire = script.reply(*request, challenge);
    boost::system::error_code ec;
    co_await boost::asio::async_write(client, boost::asio::buffer(wire),
                                      boost::asio::redirect_error(boost::asio::use_awaitable, ec));
  }
};

}  // namespace app_lib::testing
