// Sealing for the user on real key files in a private data folder, with real child processes
// standing in for the second program of the same user.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "platform/data_protection.hpp"
#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace app_lib::platform {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A file that cannot be opened reads as an empty string, because the stream iterator is at its end
// from the start. Callers that need real content check the length first, as the label test does
// with its 32 bytes.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, std::string_view content) {
  // The unnamed stream closes at the end of this statement, so the content is on disk before the
  // next call looks at it. A file that already exists keeps its mode, which is why write_key sets
  // permissions separately.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string hex(const Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // High half first: 0xAF becomes "af". unhex reads the pairs back in the same order.
  for (std::uint8_t c : b) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

Bytes unhex(const std::string& s) {
  Bytes out;
  // Comparing i + 1 with the size keeps an empty string out of the loop and ignores a lone last
  // digit.
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(std::uint8_t(std::stoi(s.substr(i, 2), nullptr, 16)));
  return out;
}

// AES-256-GCM written out by hand in the documented layout, with any additional data.
Bytes seal_by_hand(const std::string& key, std::string_view plain, const std::string* aad) {
  // One version byte, 12 bytes of nonce, the ciphertext at its plain length, then a 16-byte tag.
  // The text "by hand" has 7 bytes, so its frame has 36: ciphertext from offset 13, tag from
  // offset 20.
  Bytes out(1 + 12 + plain.size() + 16);
  out[0] = 1;
  // A fixed nonce (0, 7, 14 up to 77) will do here, since the frame carries it and the unsealing
  // side reads it from there.
  for (int i = 0; i < 12; ++i) out[1 + i] = std::uint8_t(i * 7);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  // The cipher reads 32 bytes from key.data() without knowing the string's length, so the caller
  // must check the size first. GCM's default nonce length is 12, so no call is needed to set it.
  EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                     out.data() + 1);
  // With no output buffer, the bytes only go into the tag and are not encrypted. GCM needs them
  // before the first byte of text. A null aad leaves the step out.
  if (aad) EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad->data()), int(aad->size()));
  EVP_EncryptUpdate(ctx, out.data() + 13, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                    int(plain.size()));
  // GCM adds no padding, so this writes nothing at the tag's place. It completes the tag, which
  // can be fetched only afterwards.
  EVP_EncryptFinal_ex(ctx, out.data() + 13 + plain.size(), &len);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + 13 + plain.size());
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

class DataProtection : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "home");
    use_user("first");
  }

  // Another user, as far as this layer can tell: another home and local data folder.
  void use_user(const std::string& name) {
    // Only LOCALAPPDATA depends on the name; HOME is the same folder for each user. Calling this
    // again with an earlier name brings back that user's folder with the key still in it.
    fs::create_directories(root_ / name);
    ::setenv("LOCALAPPDATA", (root_ / name).c_str(), 1);
    ::setenv("HOME", (root_ / "home").c_str(), 1);
  }
  fs::path key_path() const {
    // Asked anew on each call, so the path follows the latest use_user.
    auto p = user_key_path();
    EXPECT_TRUE(p) << p.message();
    return *p;
  }
  Bytes seal(std::string_view text) {
    auto sealed = seal_for_user(bytes_of(text));
    // An ASSERT needs a function returning void, so a failed seal is recorded here and the test
    // goes on with empty bytes.
    EXPECT_TRUE(sealed) << sealed.message();
    return sealed ? *sealed : Bytes{};
  }
  // Folds both outcomes into one string: the text itself, or the error message in angle brackets.
  // One EXPECT_EQ can then check for a text, kLocked or kTooLarge, and a mismatch prints the real
  // reason.
  std::string unseal(Bytes sealed) {
    auto text = unseal_for_user(std::move(sealed));
    return text ? *text : "<" + text.message() + ">";
  }

  testing::TempFolder temp_{testing::named_after_test("data-protection")};
  // Initialised from temp_, so it has to stay declared after it.
  const fs::path root_ = temp_.path();
};

const std::string kLocked = std::string("<") + kSignInCacheLocked + ">";
const std::string kTooLarge = std::string("<") + kSignInCacheTooLarge + ">";

TEST_F(DataProtection, RoundTripKeepsEveryByte) {
  const std::vector<std::string> texts = {
      "",
      "x",
      R"({"body":{"access_token":"eyJ...","expires_in":86400},"expiresAt":1700000000})",
      "Grüße, naïve café — 日本語の論文 🧪\u00a0\u2028end",
      std::string(kSealInputLimit, 'a'),
  };
  for (const std::string& text : texts) {
    const Bytes sealed = seal(text);
    // The frame adds 1 + 12 + 16 = 29 bytes and the ciphertext is as long as the text: "" seals to
    // 29 bytes and "x" to 30.
    EXPECT_EQ(sealed.size(), text.size() + 29);
    EXPECT_EQ(unseal(sealed), text) << text.substr(0, 40);
  }
  // A fresh nonce each time: the same text never seals to the same bytes.
  EXPECT_NE(seal("same"), seal("same"));
}

TEST_F(DataProtection, LimitsAreCheckedBeforeAnyWork) {
  // One byte over the limit, while the round trip above seals a text of exactly the limit.
  auto over = seal_for_user(Bytes(kSealInputLimit + 1, 'a'));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.message(), kSignInCacheTooLarge);
  EXPECT_FALSE(fs::exists(key_path().parent_path())) << "refused input made a key";

  // Unsealing never makes a key, and the size is judged before the bytes are.
  EXPECT_EQ(unseal(Bytes(kUnsealInputLimit + 1, 1)), kTooLarge);
  // At exactly the limit the size check passes, and the answer now comes from the missing key.
  EXPECT_EQ(unseal(Bytes(kUnsealInputLimit, 1)), kLocked);
  EXPECT_FALSE(fs::exists(key_path()));

  // With a key in place the same two inputs must get the same two answers. The fill byte 1 is also
  // the version byte, so the input starts like a real frame and is refused further on.
  seal("makes the key");
  EXPECT_EQ(unseal(Bytes(kUnsealInputLimit + 1, 1)), kTooLarge);
  EXPECT_EQ(unseal(Bytes(kUnsealInputLimit, 1)), kLocked);
  Bytes at_limit = seal("x");
  // A real 30-byte frame padded with zeros: version and nonce are still right, but the last 16
  // bytes are no longer the tag that was made.
  at_limit.resize(kUnsealInputLimit, 0);
  EXPECT_EQ(unseal(at_limit), kLocked);
}

TEST_F(DataProtection, AnyChangeToSealedBytesFailsWithTheOneMessage) {
  const Bytes sealed = seal("the cached sign-in entry");
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // Changes the lowest bit of one byte in a copy, the smallest change there is; the version byte
  // goes from 1 to 0.
  auto flipped = [&](std::size_t at) {
    Bytes b = sealed;
    b[at] ^= 0x01;
    return b;
  };
  // The offsets follow the frame: 0 is the version, 1 to 12 the nonce, 13 the first ciphertext
  // byte, and the last byte belongs to the tag. The 24-byte text makes a frame of 53 bytes, so the
  // tag case changes byte 52.
  const std::vector<Case> cases = {
      {"version byte", flipped(0)},
      {"nonce", flipped(5)},
      {"ciphertext", flipped(13)},
      {"tag", flipped(sealed.size() - 1)},
      {"cut short", Bytes(sealed.begin(), sealed.end() - 1)},
      {"one byte more",
       [&] {
         Bytes b = sealed;
         b.push_back(0);
         return b;
       }()},
      {"empty", Bytes{}},
      {"shorter than the frame", Bytes(sealed.begin(), sealed.begin() + 28)},
  };
  // The shortest valid frame has 29 bytes, so the 28-byte case cannot even hold a nonce and a tag.
  // Each case must give the same message, so a caller learns nothing about which part was wrong.
  for (const Case& c : cases) EXPECT_EQ(unseal(c.bytes), kLocked) << c.what;
  // The untouched bytes still open, so none of the failures above came from a lost or changed key.
  EXPECT_EQ(unseal(sealed), "the cached sign-in entry");
}

TEST_F(DataProtection, LabelIsBoundAsAuthenticatedData) {
  // The label's form: the application identifier, then fourteen characters ".tag.version".
  const std::string label(kEntropyLabel);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(label.rfind(config::kIdentifier, 0), 0u);
  EXPECT_EQ(label.size(), std::string(config::kIdentifier).size() + 14);
  // The whole label is spelled out because it is part of the tag: with any other label, entries
  // sealed earlier would no longer open, as the "v2" case below shows.
  EXPECT_EQ(label, "com.folvendrix.desktop.auth-cache.v1");

  seal("makes the key");
  const std::string key = read_file(key_path());
  // The file holds the raw AES-256 key with no header or encoding, so seal_by_hand can use its
  // content directly.
  ASSERT_EQ(key.size(), 32u);
  const std::string other = "com.folvendrix.desktop.auth-cache.v2";
  EXPECT_EQ(unseal(seal_by_hand(key, "by hand", &label)), "by hand");  // the layout as documented
  // Key, nonce and ciphertext equal those of the line above. Only the last character of the label
  // differs, and through it the tag.
  EXPECT_EQ(unseal(seal_by_hand(key, "by hand", &other)), kLocked);
  EXPECT_EQ(unseal(seal_by_hand(key, "by hand", nullptr)), kLocked);
}

TEST_F(DataProtection, UnsealedBytesMustBeText) {
  // In turn: bytes that never occur in UTF-8, an overlong form of "/", an encoded surrogate, and a
  // three-byte character cut after its second byte.
  for (const std::string bad : {"\xff\xfe", "ok\xc0\xaf", "\xed\xa0\x80", "cut \xe2\x82"}) {
    // Sealing takes any bytes. The text check comes at unsealing and has a message of its own,
    // distinct from the one for a wrong key or tag.
    auto sealed = seal_for_user(bytes_of(bad));
    ASSERT_TRUE(sealed);
    EXPECT_EQ(unseal(*sealed), std::string("<") + kSignInCacheInvalid + ">");
  }
  // The transform itself still gives the bytes back.
  auto sealed = seal_for_user(bytes_of("\xff"));
  auto raw = dpapi_transform(*sealed, Direction::Unseal);
  ASSERT_TRUE(raw);
  EXPECT_EQ(*raw, bytes_of("\xff"));
}

TEST_F(DataProtection, KeyFileIsPrivateAndKept) {
  const Bytes first = seal("one");
  struct stat st {};
  ASSERT_EQ(::stat(key_path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  ASSERT_EQ(::stat(key_path().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const std::string key = read_file(key_path());
  seal("two");
  EXPECT_EQ(read_file(key_path()), key);
  // The key must be the folder's only entry after two seals.
  EXPECT_EQ(std::distance(fs::directory_iterator(key_path().parent_path()), fs::directory_iterator()), 1)
      << "a temporary file was left behind";
  EXPECT_EQ(unseal(first), "one");
}

TEST_F(DataProtection, AnotherUsersKeyDoesNotUnseal) {
  const Bytes sealed_by_first = seal("first user's entry");
  use_user("second");
  // The second user has no key yet, so this fails for want of one and must not create it. The same
  // call further down fails with a key present, but the wrong one; the message is the same.
  EXPECT_EQ(unseal(sealed_by_first), kLocked);
  EXPECT_FALSE(fs::exists(key_path()));
  const Bytes sealed_by_second = seal("second user's entry");
  EXPECT_EQ(unseal(sealed_by_first), kLocked);
  EXPECT_EQ(unseal(sealed_by_second), "second user's entry");
  use_user("first");
  EXPECT_EQ(unseal(sealed_by_second), kLocked);
  EXPECT_EQ(unseal(sealed_by_first), "first user's entry");
}

TEST_F(DataProtection, UnusableKeyFileFailsAndIsNeverReplaced) {
  const Bytes sealed = seal("sealed under the good key");
  const fs::path key = key_path();
  const std::string good = read_file(key);
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const fs::path spare = root_ / "spare.key";
  // Sets the mode after writing, so neither the umask nor the mode of an earlier file decides what
  // the case tests.
  auto write_key = [&](std::string_view content, int mode) {
    write_file(key, content);
    fs::permissions(key, fs::perms(mode));
  };
  const std::vector<Case> cases = {
      {"31 bytes", [&] { write_key(good.substr(0, 31), 0600); }},
      {"33 bytes", [&] { write_key(good + "x", 0600); }},
      {"empty", [&] { write_key("", 0600); }},
      {"readable by others", [&] { write_key(good, 0604); }},
      {"readable by the group", [&] { write_key(good, 0640); }},
      {"a folder", [&] { fs::create_directory(key); }},
      {"a link to the key",
       [&] {
         // The target has the right content, mode and owner, so only the link itself can be the
         // reason for the refusal.
         write_file(spare, good);
         fs::permissions(spare, fs::perms(0600));
         fs::create_symlink(spare, key);
       }},
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(key.c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    // Clears whatever the previous case left, be it file, folder, link or pipe. For a link this
    // removes the link and not its target.
    fs::remove_all(key);
    c.make();
    const auto before = fs::symlink_status(key).type();
    // symlink_status does not follow links, so only a plain file is read. Opening a pipe that has
    // no writer would block the test.
    const std::string content = fs::is_regular_file(fs::symlink_status(key)) ? read_file(key) : "";
    // Sealing has to fail too. A new key written over the unusable one would lock what was sealed
    // under the old key for good.
    auto refused = seal_for_user(bytes_of("new"));
    ASSERT_FALSE(refused) << c.what;
    EXPECT_EQ(refused.message(), kSignInCacheLocked) << c.what;
    EXPECT_EQ(unseal(sealed), kLocked) << c.what;
    EXPECT_EQ(fs::symlink_status(key).type(), before) << c.what << ": replaced";
    if (fs::is_regular_file(fs::symlink_status(key))) { EXPECT_EQ(read_file(key), content) << c.what; }
  }
  if (::geteuid() == 0) {  // only root can give the key to someone else
    fs::remove_all(key);
    write_key(good, 0600);
    // Content and mode are right and root can open the file anyway, so the refusal must come from
    // a check of the owner.
    ASSERT_EQ(::chown(key.c_str(), 65534, 65534), 0);
    EXPECT_EQ(unseal(sealed), kLocked) << "a key owned by another user";
  }
  // Put back, the good key unseals again.
  fs::remove_all(key);
  write_key(good, 0600);
  EXPECT_EQ(unseal(sealed), "sealed under the good key");
}

TEST_F(DataProtection, AnotherProcessOfTheSameUserUnseals) {
  const Bytes sealed = seal("sealed by the parent");
  auto child = testing::in_child([&] {
    auto text = unseal_for_user(sealed);
    // The child reports through its exit code, as an expectation failing there would not reach the
    // parent. _exit also skips destructors, such as the one of the fixture's temporary folder.
    _exit(text && *text == "sealed by the parent" ? 0 : 1);
  });
  EXPECT_EQ(child.exit_code, 0);

  auto other = testing::in_child([] {
    auto s = seal_for_user(bytes_of("sealed by the child — ü"));
    if (!s) _exit(1);
    // Sent as hex because sealed bytes can hold any value, including zero, at which fputs would
    // stop.
    std::fputs(hex(*s).c_str(), stderr);
  });
  ASSERT_EQ(other.exit_code, 0);
  EXPECT_EQ(unseal(unhex(other.standard_error)), "sealed by the child — ü");
}

TEST_F(DataProtection, ProcessesCreatingTheKeyAtOnceEndWithOneKey) {
  constexpr int kChildren = 12;
  for (int round = 0; round < 4; ++round) {
    // Without the folder there is no key, so the children of each round race to create it.
    fs::remove_all(key_path().parent_path());
    // The gate holds the children back until all are forked, so that they start at nearly the same
    // time.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kChildren; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::close(gate[1]);
        // The read ends only when no process holds the write end any more. That is why each child
        // closes its own copy first; one that kept it would wait for itself.
        char c;
        (void)::read(gate[0], &c, 1);  // returns when the parent closes the gate
        auto s = seal_for_user(bytes_of("child " + std::to_string(i)));
        if (!s) _exit(1);
        // The unnamed stream is flushed and closed at the end of this statement. _exit flushes
        // nothing, so a stream still open there would lose its data.
        std::ofstream(root_ / ("sealed-" + std::to_string(i)), std::ios::binary)
            .write(reinterpret_cast<const char*>(s->data()), std::streamsize(s->size()));
        _exit(0);
      }
      children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (pid_t pid : children) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a child could not seal";
    }
    for (int i = 0; i < kChildren; ++i) {
      const std::string s = read_file(root_ / ("sealed-" + std::to_string(i)));
      // The parent unseals with the key that is on disk at the end. A child that had sealed under
      // a key of its own, later replaced, would show up here as kLocked.
      EXPECT_EQ(unseal(Bytes(s.begin(), s.end())), "child " + std::to_string(i)) << "round " << round;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(key_path().parent_path()), fs::directory_iterator()), 1);
  }
}

// A key creation killed between writing its temporary file and removing it leaves that file
// beside the key; the next start removes it and nothing else, however alike.
TEST_F(DataProtection, TheTemporaryFileOfAnInterruptedKeyCreationGoesAtTheNextStart) {
  const Bytes sealed = seal("keeps the key");
  const fs::path folder = key_path().parent_path();
  struct Case {
    std::string name;
    bool old;  // last written long enough ago that no creation can still be under way
    bool kept;
  };
  const std::vector<Case> cases = {
      {"user.key.a8Zq3X", true, false},  // as mkostemp names it
      {"user.key.000000", true, false},  // the same
      {"user.key.a8Zq3Y", false, true},  // perhaps another process creating the key right now
      {"user.key.a8Zq3", true, true},    // five characters
      {"user.key.a8Zq3XY", true, true},  // seven
      {"user.key.a8-q3X", true, true},   // not a letter or digit
      {"user.key.bak", true, true},      // a copy someone made
      {"other.key.a8Zq3X", true, true},  // another file's temporary name
      {"notes.txt", true, true},         // anything else
  };
  const ::timespec long_ago[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
  for (const Case& c : cases) {
    // Each file has the 32 bytes of a real key, so only name and age tell the cases apart.
    write_file(folder / c.name, std::string(32, 'k'));
    if (c.old) { ASSERT_EQ(::utimensat(AT_FDCWD, (folder / c.name).c_str(), long_ago, 0), 0); }
  }
  // Named like one, but a folder and a link: never the code's own files.
  fs::create_directories(folder / "user.key.F0LD3R");
  // The link gets an existing target, so the checks below can tell whether the clean-up followed
  // it.
  write_file(root_ / "elsewhere", "x");
  fs::create_symlink(root_ / "elsewhere", folder / "user.key.L1NK00");
  // Sets the time of the link itself; without the flag the target would be aged instead.
  ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "user.key.L1NK00").c_str(), long_ago, AT_SYMLINK_NOFOLLOW), 0);

  // By the table above, a plain file goes when its name is "user.key." plus exactly six letters or
  // digits and its last write is long past. Failing any one of these keeps it.
  remove_abandoned_key_files();
  for (const Case& c : cases) EXPECT_EQ(fs::exists(folder / c.name), c.kept) << c.name;
  EXPECT_TRUE(fs::is_directory(folder / "user.key.F0LD3R"));
  EXPECT_TRUE(fs::is_symlink(folder / "user.key.L1NK00"));
  EXPECT_TRUE(fs::exists(root_ / "elsewhere"));
  EXPECT_EQ(unseal(sealed), "keeps the key") << "the key itself stays";

  // Without a folder there is nothing to do.
  fs::remove_all(folder);
  // Must neither fail nor create the folder it looks for.
  remove_abandoned_key_files();
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace app_lib::platform
