// The bundle manifest reader. The signature is checked before any of the manifest is read, so
// each input is signed here with a fixed test key and the reader sees any manifest text; with
// a first byte of 0 the rest is the signature text instead, read against a fixed manifest.
#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "base/ascii.hpp"
#include "fuzz_check.hpp"
#include "fuzz_text.hpp"
#include "translator_silo/translator_bundle.hpp"
#include "translator_silo/translator_header.hpp"

using namespace app_lib;
using namespace app_lib::translator_silo;

namespace {

EVP_PKEY* test_key() {
  static EVP_PKEY* key = [] {
    const std::array<unsigned char, 32> seed{7, 1, 7, 1};
    return EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size());
  }();
  return key;
}

std::string public_key_text() {
  std::array<unsigned char, 32> raw{};
  std::size_t length = raw.size();
  FUZZ_CHECK(EVP_PKEY_get_raw_public_key(test_key(), raw.data(), &length) == 1);
  return fuzz::base64(std::string_view(reinterpret_cast<const char*>(raw.data()), length));
}

std::string signature_text(std::string_view message) {
  std::array<unsigned char, 64> signature{};
  std::size_t length = signature.size();
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  FUZZ_CHECK(ctx != nullptr && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, test_key()) == 1);
  FUZZ_CHECK(EVP_DigestSign(ctx, signature.data(), &length, reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1);
  EVP_MD_CTX_free(ctx);
  return fuzz::base64(std::string_view(reinterpret_cast<const char*>(signature.data()), length));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string key = public_key_text();
  const auto input = fuzz::as_text(data, size);
  if (!input.empty() && input[0] == 0) {
    static const std::string manifest = R"({"version":1,"translators":[]})";
    const auto verified = verify_translator_manifest(manifest, input.substr(1), key);
    FUZZ_CHECK(!verified);
    return 0;
  }
  const auto verified = verify_translator_manifest(input, signature_text(input), key);
  if (!verified) return 0;
  FUZZ_CHECK(verified->version >= 1);
  FUZZ_CHECK(!verified->entries.empty() && verified->entries.size() <= kMaxTranslators);
  for (const auto& entry : verified->entries) {
    FUZZ_CHECK(is_valid_translator_id(entry.translator_id));
    FUZZ_CHECK(entry.sha256.size() == 64 && base::ascii_lower(entry.sha256) == entry.sha256);
    // The file name stays inside the bundle folder.
    const auto name = translator_file_name(entry.translator_id);
    FUZZ_CHECK(!name.empty() && name.find('/') == std::string::npos && name[0] != '.');
  }
  return 0;
}
