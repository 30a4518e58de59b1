// Package signatures made by the real minisign tool, in both of its forms, checked against
// the key the build carries, over bytes in memory and in a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "minisign_tool.hpp"
#include "support/temp_folder.hpp"
#include "updates/minisign.hpp"

namespace app_lib::updates {
namespace {

// Keys and signatures come from the real tool as base64 text, and each case passes them to
// verify_package or verify_minisign_file and compares the exact message. The refusals change one
// input at a time, so each message is tied to a single cause. The in-memory and the file check are
// held to the same wording for an edited package, in both signature forms.
std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

class Minisign : public ::testing::Test {
 protected:
  testing::TempFolder temp_{"minisign-test"};
  testing::MinisignKeyPair key_{temp_.path(), "release"};
  // 25 bytes of script and 70000 of filler make 70025, more than 65536, so a change to the last
  // byte lies beyond the first piece of a file read in pieces.
  const std::string package_ = std::string("#!/bin/sh\necho installer\n") + std::string(70000, 'x');
};

TEST_F(Minisign, BothFormsOfTheToolVerify) {
  EXPECT_EQ(key_.public_key().size(), 152u);
  for (bool legacy : {false, true}) {
    const std::string signature = key_.sign(package_, legacy, "timestamp:1 file:package");
    auto read = read_minisign_signature(signature);
    ASSERT_TRUE(read) << read.message();
    // The tool prehashes unless told otherwise, so the flag is the opposite of legacy.
    EXPECT_EQ(read->prehashed, !legacy);
    EXPECT_EQ(read->trusted_comment, "timestamp:1 file:package");
    auto verified = verify_package(key_.public_key(), signature, bytes(package_));
    EXPECT_TRUE(verified) << (legacy ? "legacy: " : "prehashed: ") << (verified ? "" : verified.message());
  }
}

TEST_F(Minisign, RefusesWhatTheKeyDidNotSign) {
  testing::MinisignKeyPair other(temp_.path(), "other");
  // This also leaves release-package.minisig in the folder, which is read below. Another key_.sign
  // before that read would overwrite it; the other key writes under its own name.
  const std::string good = key_.sign(package_);
  std::string edited = package_;
  edited.back() = 'y';

  // The trusted comment edited in the signature file, its global signature left as it was.
  std::string file = testing::file_text(temp_.path() / "release-package.minisig");
  // The leading newline keeps the search from matching inside "untrusted comment: ".
  const std::string marker = "\ntrusted comment: ";
  const auto at = file.find(marker);
  ASSERT_NE(at, std::string::npos);
  file.insert(at + marker.size(), "edited ");

  struct Case {
    const char* what;
    std::string key;
    std::string signature;
    std::string package;
    const char* message;
  };
  for (const Case& c : {
           Case{"another key", key_.public_key(), other.sign(package_), package_,
                "The update was signed with a different key"},
           Case{"edited package", key_.public_key(), good, edited, "The update package does not match its signature"},
           Case{"edited package, legacy", key_.public_key(), key_.sign(package_, true), edited,
                "The update package does not match its signature"},
           Case{"edited trusted comment", key_.public_key(), testing::base64_of(file), package_,
                "The trusted comment of the update signature does not match its signature"},
           Case{"signature not base64", key_.public_key(), "not base64!", package_,
                "The update signature is not a minisign signature"},
           Case{"key not a key file", testing::base64_of("hello"), good, package_,
                "The update public key is not a minisign public key"},
       }) {
    auto verified = verify_package(c.key, c.signature, bytes(c.package));
    // Fatal, because message() is read next and belongs to a failed result.
    ASSERT_FALSE(verified) << c.what;
    EXPECT_EQ(verified.message(), c.message) << c.what;
  }
}

// The same check over a package in a file: read in pieces (prehashed) or through a mapping.
TEST_F(Minisign, AFileIsCheckedAsItsBytesAre) {
  std::string edited = package_;
  edited.back() = 'y';  // past the first piece read
  struct Case {
    const char* what;
    std::string in_file;
    std::string signed_bytes;
    bool legacy;
    const char* message;  // nullptr: verified
  };
  // Empty packages are tried in both forms because a mapping of length zero is refused by mmap and
  // so needs its own path. The shortened file holds 65536 of the 70025 signed bytes, so a check
  // that stopped after one full piece would miss the loss.
  for (const Case& c : {
           Case{"prehashed", package_, package_, false, nullptr},
           Case{"legacy", package_, package_, true, nullptr},
           Case{"empty, prehashed", "", "", false, nullptr},
           Case{"empty, legacy", "", "", true, nullptr},
           Case{"edited, prehashed", edited, package_, false, "The update package does not match its signature"},
           Case{"edited, legacy", edited, package_, true, "The update package does not match its signature"},
           Case{"cut short, prehashed", package_.substr(0, 65536), package_, false,
                "The update package does not match its signature"},
       }) {
    auto key = read_minisign_key(key_.public_key());
    // Signs signed_bytes, not in_file, which is how the edited and shortened cases come to differ
    // from their signature.
    auto signature = read_minisign_signature(key_.sign(c.signed_bytes, c.legacy));
    ASSERT_TRUE(key && signature) << c.what;
    const auto path = temp_.path() / "in-file";
    // The stream is a temporary, so it is flushed and closed before the file is opened for
    // reading. Truncation removes the longer content of an earlier case.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.in_file;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    auto verified = verify_minisign_file(*key, *signature, fd, c.in_file.size());
    ::close(fd);
    // Turns success and failure into one text, so a wrong result prints the actual message.
    EXPECT_EQ(verified ? "verified" : verified.message(), c.message ? c.message : "verified") << c.what;
  }
}

}  // namespace
}  // namespace app_lib::updates
