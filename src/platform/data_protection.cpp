/*
 * Encrypts bytes with AES-256-GCM and decrypts them again, under a key that is in memory only for
 * the length of one call. seal_for_user and unseal_for_user check the size, then go through
 * transform, which obtains the key and hands it to seal or unseal. Key and cipher failures end in
 * the same locked error, so a caller cannot tell a missing key from an altered value. The key file
 * is the one thing calls and processes share, and it is created so that simultaneous first seals
 * end up with the same key. remove_abandoned_key_files works apart from this path and clears what
 * an interrupted create_key leaves behind.
 */
#include "platform/data_protection.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <memory>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#include "base/unique_fd.hpp"
#include "base/utf8.hpp"
#include "platform/known_folders.hpp"

namespace app_lib::platform {

namespace {

namespace fs = std::filesystem;

// Written as the first byte of each sealed value; unseal refuses any other, so changing it cuts
// off the values already stored.
constexpr std::uint8_t kFormatVersion = 1;
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kHeaderSize = 1 + kNonceSize;
// 1 + 12 + 16 = 29 bytes. The largest input seal_for_user takes, 262144 bytes, becomes 262173,
// which still fits under kUnsealInputLimit.
constexpr std::size_t kOverhead = kHeaderSize + kTagSize;

constexpr const char* kKeyFolderName = "data-protection";
constexpr const char* kKeyFileName = "user.key";

Error locked() { return make_error(kSignInCacheLocked); }

// Key bytes that never outlive their use.
struct Key {
  // Not initialised: the contents mean nothing until read_key or create_key has succeeded.
  unsigned char bytes[kKeySize];
  Key() = default;
  // A copy would be a second set of key bytes to wipe, so the key is passed by reference only.
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  // A plain memset on a dying object may be optimised away; OPENSSL_cleanse is not.
  ~Key() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

using Fd = base::UniqueFd;

// Short reads are continued; reaching the end of the file before size bytes is a failure.
bool read_all(int fd, unsigned char* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, out + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

bool write_all(int fd, const unsigned char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

// Missing is the only outcome that lets obtain_key go on to create a key.
enum class KeyRead { Found, Missing, Unusable };

// Only a regular file of exactly the key's size, owned by this user and closed to everyone
// else, is the key; anything else is left as it is for a person to look at.
KeyRead read_key(const fs::path& file, Key& key) {
  // O_NOFOLLOW makes a symbolic link fail to open, and O_NONBLOCK keeps the open from hanging on a
  // FIFO of that name.
  Fd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return errno == ENOENT ? KeyRead::Missing : KeyRead::Unusable;
  struct stat st {};
  // Asks the open descriptor, not the path, so the checks apply to the very file that is read.
  if (::fstat(fd.get(), &st) != 0) return KeyRead::Unusable;
  // The mask 077 covers group and others: 0600 leaves 0 and passes, 0640 leaves 040 and is
  // refused.
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0 || st.st_size != off_t(kKeySize))
    return KeyRead::Unusable;
  return read_all(fd.get(), key.bytes, kKeySize) ? KeyRead::Found : KeyRead::Unusable;
}

bool make_private_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder.parent_path(), ec);
  if (ec) return false;
  // EEXIST is also reported for a file or a link of that name, so the lstat below decides; it does
  // not follow links, and a link to a folder is refused.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

enum class KeyMade { Ours, Theirs, Failed };

// The key is written in full to a private temporary file first and only then linked under
// its name, which fails when the name exists: of two processes creating the key at once,
// one wins and the other reads the winner's key, and nobody ever sees half a key.
KeyMade create_key(const fs::path& folder, const fs::path& file, Key& key) {
  if (!make_private_folder(folder)) return KeyMade::Failed;
  if (RAND_bytes(key.bytes, int(kKeySize)) != 1) return KeyMade::Failed;
  std::string temp = (folder / (std::string(kKeyFileName) + ".XXXXXX")).string();
  // mkostemp replaces the X characters in place, so temp holds the real name from here on.
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));  // made with mode 0600
  if (fd.get() < 0) return KeyMade::Failed;
  // The bytes must reach the disk before the file gets its final name, or a crash could leave an
  // incomplete key there. The result of close counts too.
  const bool written =
      ::fchmod(fd.get(), 0600) == 0 && write_all(fd.get(), key.bytes, kKeySize) && ::fsync(fd.get()) == 0 && fd.close();
  if (!written) {
    ::unlink(temp.c_str());
    return KeyMade::Failed;
  }
  int rc = ::link(temp.c_str(), file.c_str());
  if (rc != 0 && errno != EEXIST) {
    // File systems without hard links still offer an exclusive rename.
    rc = ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE);
  }
  // Saved now because the unlink may overwrite errno. After a link the unlink removes the second
  // name; after a rename it finds nothing.
  const int link_errno = errno;
  ::unlink(temp.c_str());
  if (rc == 0) {
    // Makes the new name itself survive a crash. A failure here is ignored, as the key is already
    // in place.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    return KeyMade::Ours;
  }
  return link_errno == EEXIST ? KeyMade::Theirs : KeyMade::Failed;
}

// The user's key. Only sealing makes one: without a key there is nothing it could unseal.
bool obtain_key(Direction direction, Key& key) {
  auto path = user_key_path();
  if (!path) return false;
  switch (read_key(*path, key)) {
    case KeyRead::Found: return true;
    case KeyRead::Unusable: return false;
    case KeyRead::Missing: break;
  }
  if (direction == Direction::Unseal) return false;
  switch (create_key(path->parent_path(), *path, key)) {
    case KeyMade::Ours: return true;
    // The buffer still holds the losing random bytes, so the winner's key has to be read over
    // them.
    case KeyMade::Theirs: return read_key(*path, key) == KeyRead::Found;
    case KeyMade::Failed: return false;
  }
  return false;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext new_context() { return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free); }

const unsigned char* label_bytes() { return reinterpret_cast<const unsigned char*>(kEntropyLabel.data()); }

Result<std::vector<std::uint8_t>> seal(std::span<const std::uint8_t> plain, const Key& key) {
  // Five plain bytes give 34: version at 0, nonce at 1 to 12, ciphertext at 13 to 17, tag at 18 to
  // 33.
  std::vector<std::uint8_t> out(kOverhead + plain.size());
  out[0] = kFormatVersion;
  unsigned char* nonce = out.data() + 1;
  unsigned char* body = out.data() + kHeaderSize;
  // GCM loses its protection when a nonce repeats under one key, so each seal draws a new one.
  if (RAND_bytes(nonce, int(kNonceSize)) != 1) return locked();
  CipherContext ctx = new_context();
  int len = 0;
  // The order matters: cipher, nonce length, key and nonce, then the label, which must precede the
  // plain bytes.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(kNonceSize), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes, nonce) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, label_bytes(), int(kEntropyLabel.size())) != 1)
    return locked();
  // An update with no output buffer would count as more authenticated data, so empty
  // input skips it.
  if (!plain.empty() && EVP_EncryptUpdate(ctx.get(), body, &len, plain.data(), int(plain.size())) != 1) return locked();
  // The final step adds no bytes in GCM, so the tag starts directly after the ciphertext.
  if (EVP_EncryptFinal_ex(ctx.get(), body + plain.size(), &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kTagSize), body + plain.size()) != 1)
    return locked();
  return out;
}

// Into the caller's kind of buffer, so unsealed text needs no second copy. Output that does
// not authenticate is wiped before it is dropped.
template <class Buffer>
Result<Buffer> unseal(std::span<const std::uint8_t> sealed, const Key& key) {
  // The length check comes first: it guards the read of byte 0 and keeps the subtraction below
  // from wrapping. Exactly 29 bytes is valid and unseals to an empty value.
  if (sealed.size() < kOverhead || sealed[0] != kFormatVersion) return locked();
  const std::size_t size = sealed.size() - kOverhead;
  const unsigned char* nonce = sealed.data() + 1;
  const unsigned char* body = sealed.data() + kHeaderSize;
  unsigned char tag[kTagSize];
  std::copy_n(body + size, kTagSize, tag);
  Buffer out(size, typename Buffer::value_type{});
  auto* plain = reinterpret_cast<unsigned char*>(out.data());
  CipherContext ctx = new_context();
  int len = 0;
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(kNonceSize), nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes, nonce) == 1 &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &len, label_bytes(), int(kEntropyLabel.size())) == 1;
  // Plain bytes land in out before they are authenticated; they may not be used until the final
  // step has succeeded.
  if (ok && size > 0) ok = EVP_DecryptUpdate(ctx.get(), plain, &len, body, int(size)) == 1;
  // The tag has to be set before the final step, which does the comparing.
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kTagSize), tag) == 1 &&
       EVP_DecryptFinal_ex(ctx.get(), plain + size, &len) == 1;
  if (!ok) {
    OPENSSL_cleanse(out.data(), out.size());
    return locked();
  }
  return out;
}

template <class Buffer>
Result<Buffer> transform(std::span<const std::uint8_t> input, Direction direction) {
  Key key;
  if (!obtain_key(direction, key)) return locked();
  // seal yields a byte vector, so this branch compiles only for that buffer; the string form is
  // for unsealing alone.
  if constexpr (std::is_same_v<Buffer, std::vector<std::uint8_t>>) {
    if (direction == Direction::Seal) return seal(input, key);
  }
  return unseal<Buffer>(input, key);
}

// Wipes a plain buffer however the routine leaves.
struct WipeOnExit {
  std::vector<std::uint8_t>& bytes;
  ~WipeOnExit() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

}  // namespace

Result<std::filesystem::path> user_key_path() {
  auto root = local_app_data();
  if (!root) return root.error();
  return *root / std::string(kProtectionAppIdentifier) / kKeyFolderName / kKeyFileName;
}

// "user.key.aB3x9Z" matches with 9 + 6 = 15 characters. "user.key" itself is too short, so the
// clean-up cannot take the real key.
bool is_temporary_key_name(std::string_view name) {
  const std::string prefix = std::string(kKeyFileName) + ".";
  if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
  // mkostemp's six characters.
  return std::all_of(name.begin() + std::ptrdiff_t(prefix.size()), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

void remove_abandoned_key_files(std::chrono::seconds age) {
  auto key = user_key_path();
  if (!key) return;
  const fs::path folder = key->parent_path();
  const auto now = std::chrono::system_clock::now();
  std::error_code ec;
  // A missing folder sets ec and the loop never starts; an error while advancing ends it quietly.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!is_temporary_key_name(name)) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    const auto written = std::chrono::system_clock::time_point(std::chrono::seconds(st.st_mtim.tv_sec));
    // With an age of 60 seconds, a file written 30 seconds ago stays. A time in the future gives a
    // negative difference and stays too.
    if (now - written < age) continue;  // perhaps another process making the key this moment
    ::unlink(it->path().c_str());
  }
}

// Applies no size limit; the int casts in seal and unseal rely on the limits checked by the
// callers.
Result<std::vector<std::uint8_t>> dpapi_transform(std::span<const std::uint8_t> input, Direction direction) {
  return transform<std::vector<std::uint8_t>>(input, direction);
}

Result<std::vector<std::uint8_t>> seal_for_user(std::vector<std::uint8_t> plain) {
  // Set up before the size check, so input that is refused as too large is wiped as well.
  WipeOnExit wipe{plain};
  if (plain.size() > kSealInputLimit) return make_error(kSignInCacheTooLarge);
  return dpapi_transform(plain, Direction::Seal);
}

Result<std::string> unseal_for_user(std::vector<std::uint8_t> sealed) {
  if (sealed.size() > kUnsealInputLimit) return make_error(kSignInCacheTooLarge);
  Result<std::string> text = transform<std::string>(sealed, Direction::Unseal);
  if (!text) return text.error();
  // The bytes are authentic by now but not text, hence a different error and a wipe before they
  // are dropped.
  if (!base::is_utf8(*text)) {
    OPENSSL_cleanse(text->data(), text->size());
    return make_error(kSignInCacheInvalid);
  }
  return text;
}

}  // namespace app_lib::platform
