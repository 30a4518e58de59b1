/*
 * Turns text into bytes sealed for the current user and back again, leaving the cryptography to
 * the platform layer. The page keeps what protecting returns and later hands it to unprotecting as
 * a byte list. The handlers share no state, so calls need no set-up and no order beyond that.
 */
#include "lib/sign_in_cache/sign_in_cache.hpp"

#include <openssl/crypto.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/data_protection.hpp"

namespace app_lib {

namespace {

using commands::CommandCall;
using commands::CommandKind;
using commands::CommandRow;

void auth_cache_available(CommandCall& call) { call.reply_json(nlohmann::json(true)); }

void auth_cache_protect(CommandCall& call) {
  auto value = call.text("value");
  if (!value) return call.reply_error(value.message());
  std::vector<std::uint8_t> plain(value->begin(), value->end());
  // Wiped once plain has the bytes and before sealing, so the failure path below leaves no
  // readable text in value.
  OPENSSL_cleanse(value->data(), value->size());
  auto sealed = platform::seal_for_user(std::move(plain));
  if (!sealed) return call.reply_error(sealed.message());
  call.reply_json(nlohmann::json(*sealed));
}

void auth_cache_unprotect(CommandCall& call) {
  auto value = call.byte_list("value");
  if (!value) return call.reply_error(value.message());
  auto text = platform::unseal_for_user(std::move(*value));
  if (!text) return call.reply_error(text.message());
  call.reply_json(nlohmann::json(*text));
  // This must follow the reply, which is built from text. OPENSSL_cleanse is used because a plain
  // memset just before destruction may be optimised away.
  OPENSSL_cleanse(text->data(), text->size());
}

constexpr std::array kRows = {
    CommandRow{"auth_cache_available", CommandKind::AtOnce, &auth_cache_available},
    CommandRow{"auth_cache_protect", CommandKind::AtOnce, &auth_cache_protect},
    CommandRow{"auth_cache_unprotect", CommandKind::AtOnce, &auth_cache_unprotect},
};

}  // namespace

std::span<const CommandRow> sign_in_cache_command_rows() { return kRows; }

}  // namespace app_lib
