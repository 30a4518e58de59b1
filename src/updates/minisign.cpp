/*
 * Decodes minisign key and signature files from base64 and verifies packages against them with
 * libsodium. The readers turn the text into fixed-size structs. The verifiers compare the key ids,
 * then pick the signed bytes by the prehashed flag, either the package itself or its 64-byte
 * digest, and both routes end in check_signatures. PackageHasher makes that digest piece by piece:
 * construct it, update it as often as needed, finish it once.
 */
#include "updates/minisign.hpp"

#include <sodium.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/base64.hpp"

namespace app_lib::updates {

namespace {

// Only this prefix is looked at; the rest of the line is neither kept nor covered by a signature
// check.
constexpr std::string_view kUntrusted = "untrusted comment:";
// The trailing space belongs to the prefix, so the kept comment starts at its first character, as
// the global signature needs.
constexpr std::string_view kTrusted = "trusted comment: ";

// Line breaks inside are skipped, as the tool's files may carry them.
std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
  std::string digits;
  digits.reserve(text.size());
  for (char c : text)
    if (c != '\r' && c != '\n') digits += c;
  return base::base64_decode_strict(digits);
}

// The views point into text, which must outlive them. "a\r\nb\n" gives "a" and "b": the last line
// break opens no further line, while empty lines in between are kept.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = nl + 1;
  }
  return lines;
}

std::string as_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

Result<MinisignKey> read_minisign_key(std::string_view base64_file) {
  const Error bad = make_error("The update public key is not a minisign public key");
  // sodium_init returns 1 when the library is already set up, so only a negative value is a
  // failure and repeated calls are fine.
  if (sodium_init() < 0) return make_error("The signature library could not start");
  auto file = from_base64(base64_file);
  if (!file) return bad;
  const std::string text = as_text(*file);
  const auto lines = lines_of(text);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrusted)) return bad;
  auto key = from_base64(lines[1]);
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of key; the copies below rely on this size
  // check.
  if (!key || key->size() != 42 || (*key)[0] != 'E' || (*key)[1] != 'd') return bad;
  MinisignKey out;
  std::memcpy(out.key_id.data(), key->data() + 2, 8);
  std::memcpy(out.public_key.data(), key->data() + 10, 32);
  return out;
}

Result<MinisignSignature> read_minisign_signature(std::string_view base64_file) {
  const Error bad = make_error("The update signature is not a minisign signature");
  if (sodium_init() < 0) return make_error("The signature library could not start");
  auto file = from_base64(base64_file);
  if (!file) return bad;
  const std::string text = as_text(*file);
  const auto lines = lines_of(text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) return bad;
  auto sig = from_base64(lines[1]);
  auto global = from_base64(lines[3]);
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature, so the copies from offsets 2 and
  // 10 stay inside.
  if (!sig || sig->size() != 74 || !global || global->size() != 64) return bad;
  MinisignSignature out;
  // Ed marks a signature over the package, ED one over its digest; the case of the second letter
  // alone tells them apart.
  if ((*sig)[0] == 'E' && (*sig)[1] == 'd')
    out.prehashed = false;
  else if ((*sig)[0] == 'E' && (*sig)[1] == 'D')
    out.prehashed = true;
  else
    return make_error("The update signature uses an unknown algorithm");
  std::memcpy(out.key_id.data(), sig->data() + 2, 8);
  std::memcpy(out.signature.data(), sig->data() + 10, 64);
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::memcpy(out.global_signature.data(), global->data(), 64);
  return out;
}

namespace {

constexpr const char* kNoMatch = "The update package does not match its signature";
constexpr const char* kUnreadable = "The update package could not be read";

// Comparing key ids only reports a wrong key early and with a clearer message; the proof lies in
// the signatures.
Result<void> check_key(const MinisignKey& key, const MinisignSignature& signature) {
  if (sodium_init() < 0) return make_error("The signature library could not start");
  if (key.key_id != signature.key_id) return make_error("The update was signed with a different key");
  return {};
}

// The signature over the signed bytes (the package, or its digest in the prehashed form), then
// the global signature that binds the trusted comment to it: signature bytes, then the text.
Result<void> check_signatures(const MinisignKey& key, const MinisignSignature& signature,
                              std::span<const std::uint8_t> signed_bytes) {
  if (crypto_sign_verify_detached(signature.signature.data(), signed_bytes.data(), signed_bytes.size(),
                                  key.public_key.data()) != 0)
    return make_error(kNoMatch);
  // The 64 signature bytes go in without their algorithm and key id: with a 20-byte comment, 84
  // bytes are checked.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                  key.public_key.data()) != 0)
    return make_error("The trusted comment of the update signature does not match its signature");
  return {};
}

}  // namespace

// The hasher casts state_ to libsodium's type, so a state that is larger or more strictly aligned
// must stop the build here.
static_assert(sizeof(crypto_generichash_state) <= 384 && alignof(crypto_generichash_state) <= 64);

PackageHasher::PackageHasher() {
  // No key, and the longest output, 64 bytes; finish() must ask for the same length.
  crypto_generichash_init(reinterpret_cast<crypto_generichash_state*>(state_.data()), nullptr, 0,
                          crypto_generichash_BYTES_MAX);
}

void PackageHasher::update(std::span<const std::uint8_t> bytes) {
  crypto_generichash_update(reinterpret_cast<crypto_generichash_state*>(state_.data()), bytes.data(), bytes.size());
}

PackageDigest PackageHasher::finish() {
  static_assert(std::tuple_size_v<PackageDigest> == crypto_generichash_BYTES_MAX);
  PackageDigest digest{};
  crypto_generichash_final(reinterpret_cast<crypto_generichash_state*>(state_.data()), digest.data(), digest.size());
  return digest;
}

Result<void> verify_minisign(const MinisignKey& key, const MinisignSignature& signature,
                             std::span<const std::uint8_t> package) {
  if (auto usable = check_key(key, signature); !usable) return usable;
  if (!signature.prehashed) return check_signatures(key, signature, package);
  PackageHasher hasher;
  hasher.update(package);
  // The digest is a temporary that lives until the call ends, long enough for the span made from
  // it.
  return check_signatures(key, signature, hasher.finish());
}

Result<void> verify_minisign_file(const MinisignKey& key, const MinisignSignature& signature, int fd,
                                  std::uint64_t size, const std::optional<PackageDigest>& digest) {
  if (auto usable = check_key(key, signature); !usable) return usable;
  if (signature.prehashed) {
    // A given digest is used as it stands and the file is not read, so it must have been taken
    // over exactly the file's bytes.
    if (digest) return check_signatures(key, signature, *digest);
    PackageHasher hasher;
    // Pieces that stay in the processor's cache while they are hashed.
    std::vector<std::uint8_t> piece(64 << 10);
    for (std::uint64_t at = 0; at < size;) {
      // pread leaves the descriptor's own position alone. A package of 150000 bytes is read as
      // 65536, 65536 and 18928 bytes.
      const ssize_t n =
          ::pread(fd, piece.data(), std::size_t(std::min<std::uint64_t>(piece.size(), size - at)), off_t(at));
      if (n < 0 && errno == EINTR) continue;
      // Zero means that the file ends before size; going on would loop forever.
      if (n <= 0) return make_error(kUnreadable);
      hasher.update({piece.data(), std::size_t(n)});
      at += std::uint64_t(n);
    }
    return check_signatures(key, signature, hasher.finish());
  }
  // mmap refuses a length of zero, so an empty package is checked without a mapping.
  if (size == 0) return check_signatures(key, signature, {});
  void* mapped = ::mmap(nullptr, std::size_t(size), PROT_READ, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) return make_error(kUnreadable);
  ::madvise(mapped, std::size_t(size), MADV_SEQUENTIAL);
  // The result is kept so that the mapping is removed on success and failure alike.
  auto checked = check_signatures(key, signature, {static_cast<const std::uint8_t*>(mapped), std::size_t(size)});
  ::munmap(mapped, std::size_t(size));
  return checked;
}

Result<void> verify_package(std::string_view base64_key, std::string_view base64_signature,
                            std::span<const std::uint8_t> package) {
  auto key = read_minisign_key(base64_key);
  if (!key) return key.error();
  auto signature = read_minisign_signature(base64_signature);
  if (!signature) return signature.error();
  return verify_minisign(*key, *signature, package);
}

}  // namespace app_lib::updates
