// The update client against the feed stand-in: the order in which the two feeds are asked,
// the decision, redirects, and downloads verified with real minisign signatures, each written
// to a private file that goes with any failure (a package cut short, changed, too large, or a
// disk that fills up).
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "minisign_tool.hpp"
#include "support/package_files.hpp"
#include "support/temp_folder.hpp"
#include "update_standin.hpp"
#include "updates/updater.hpp"

namespace app_lib::updates {
namespace {

using Json = nlohmann::json;
const std::string kRelease = "/releases/latest/download/latest.json";
const std::string kWeb = "/desktop/update.json";

class Client : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs against a server that
  // never came up.
  void SetUp() override { ASSERT_TRUE(standin_.started()) << "the update stand-in did not start"; }

  // Endpoints are checked as they are set, so a refused one comes back as this helper's own error
  // and no client is built. An empty rule is not handed on, which leaves the builder's own version
  // choice in force.
  Result<Updater> updater(std::string current = "1.4.3", VersionRule rule = {}) {
    UpdateSettings s = settings_();
    UpdaterBuilder builder(s, std::move(current));
    builder.pubkey(s.pubkey);
    if (auto set = builder.endpoints(s.endpoints); !set) return set.error();
    if (rule) builder.version_rule(std::move(rule));
    return builder.build();
  }
  UpdateSettings settings_() { return standin_.settings(key_.public_key()); }
  // The flat form of a feed, with no `platforms` object. check() returns an update even with this
  // made-up signature; a wrong signature shows up in download().
  Json feed(const std::string& version, const std::string& url = "https://127.0.0.1/p",
            const std::string& sig = "c2ln") {
    return {{"version", version}, {"url", url}, {"signature", sig}};
  }

  // The order matters: key_ is made in the folder temp_ owns, so temp_ must be built before it and
  // destroyed after it.
  testing::TempFolder temp_{"updater-test"};
  testing::MinisignKeyPair key_{temp_.path(), "release"};
  testing::UpdateStandIn standin_;
};

// The list of asked paths shows which answers end the check. A 404, a 500, a missing version or an
// unreadable date passes on to the second feed. A 204, a body that is not JSON, or a readable feed
// ends it, even when that feed offers nothing newer. A format error outlives a later 500: "missing
// field `version`" is reported, not the general message. The feed for another platform offers
// 1.0.0, older than 1.4.3, yet the result is the platform error and not "none".
TEST_F(Client, AsksTheFeedsInOrderUntilOneGivesAFeedDocument) {
  struct Case {
    const char* what;
    Json release;
    Json web;
    std::string outcome;  // a version, "none", or the error message
    std::vector<std::string> asked;
  };
  // The leading "v" is dropped on reading, so the rows that use this feed expect "1.6.0".
  const Json valid = {{"status", 200}, {"feed", feed("v1.6.0")}};
  const Json no_version = {{"status", 200}, {"feed", {{"url", "https://e.test/p"}, {"signature", "s"}}}};
  for (const Case& c : {
           Case{"404, then a feed", {{"status", 404}}, valid, "1.6.0", {kRelease, kWeb}},
           Case{"204 ends the check", {{"status", 204}}, valid, "none", {kRelease}},
           Case{"a feed at once", valid, {{"status", 500}}, "1.6.0", {kRelease}},
           Case{"both 500", {{"status", 500}}, {{"status", 500}}, kNoValidFeedMessage, {kRelease, kWeb}},
           Case{"HTML ends the check",
                {{"status", 200}, {"body", "<html></html>"}, {"contentType", "text/html"}},
                valid,
                "error decoding response body: the update feed's answer is not JSON",
                {kRelease}},
           Case{"no version, then 500", no_version, {{"status", 500}}, "missing field `version`", {kRelease, kWeb}},
           Case{"bad date, then a feed",
                {{"status", 200},
                 {"feed",
                  {{"version", "1.9.0"}, {"pub_date", "yesterday"}, {"url", "https://e.test/p"}, {"signature", "s"}}}},
                valid,
                "1.6.0",
                {kRelease, kWeb}},
           Case{"the running version", {{"status", 200}, {"feed", feed("1.4.3")}}, valid, "none", {kRelease}},
           Case{"a rebuild of the running version",
                {{"status", 200}, {"feed", feed("1.4.3+2")}},
                valid,
                "1.4.3+2",
                {kRelease}},
           Case{"only another platform",
                {{"status", 200},
                 {"feed",
                  {{"version", "1.0.0"},
                   {"platforms", {{"darwin-aarch64", {{"url", "https://e.test/m"}, {"signature", "s"}}}}}}}},
                valid,
                "None of the fallback platforms `[\"linux-x86_64-appimage\", \"linux-x86_64\"]` were found in the "
                "response `platforms` object",
                {kRelease}},
       }) {
    // Each row compares the complete list of asked paths, so requests and answers left from the
    // row before would spoil it.
    standin_.reset();
    standin_.answer("release", c.release);
    standin_.answer("web", c.web);
    auto client = updater();
    ASSERT_TRUE(client) << client.message();
    auto checked = client->check();
    // A check has three results: an error, success holding no update, and success holding one. The
    // error must be tested first, because only a successful result may be dereferenced.
    const std::string outcome = !checked ? checked.message() : *checked ? (*checked)->version : "none";
    EXPECT_EQ(outcome, c.outcome) << c.what;
    EXPECT_EQ(standin_.paths_asked(), c.asked) << c.what;
  }
}

// The first feed has no version, an error that survives a 500 from the second feed in the test
// above. A second feed that cannot be reached at all replaces it with its own error, which names
// the address.
TEST_F(Client, AnUnreachableSecondFeedGivesItsTransportError) {
  standin_.answer("release", {{"status", 200}, {"feed", {{"url", "https://e.test/p"}, {"signature", "s"}}}});
  UpdateSettings s = settings_();
  // A port nobody listens on: the stand-in's own, after it is gone, is not certain; port 1 is.
  UpdaterBuilder builder(s, "1.4.3");
  ASSERT_TRUE(builder.endpoints({s.endpoints[0], "https://127.0.0.1:1/desktop/update.json"}));
  auto checked = builder.build()->check();
  ASSERT_FALSE(checked);
  EXPECT_NE(checked.message().find("https://127.0.0.1:1/desktop/update.json"), std::string::npos) << checked.message();
}

// Both platform entries fit this machine, and the AppImage one wins over the plain one, hence
// ".../image" and "b".
TEST_F(Client, AnUpdateCarriesTheFeedAsPublishedAndTheRequestsSayWhatTheyWant) {
  const Json published = {{"version", "v1.6.0"},
                          {"notes", "Faster import"},
                          {"pub_date", "2025-03-01T10:00:00Z"},
                          {"platforms",
                           {{"linux-x86_64", {{"url", "https://e.test/plain"}, {"signature", "a"}}},
                            {"linux-x86_64-appimage", {{"url", "https://e.test/image"}, {"signature", "b"}}}}}};
  standin_.answer("release", {{"status", 200}, {"feed", published}});
  auto checked = updater()->check();
  ASSERT_TRUE(checked && *checked) << (checked ? "no update" : checked.message());
  const Update& u = **checked;
  EXPECT_EQ(u.version, "1.6.0");
  EXPECT_EQ(u.notes, "Faster import");
  EXPECT_EQ(u.pub_date, "2025-03-01T10:00:00Z");
  EXPECT_EQ(u.url, "https://e.test/image");
  EXPECT_EQ(u.signature, "b");
  EXPECT_EQ(u.current_version, "1.4.3");
  // The raw document stays untouched: it keeps "v1.6.0" and both platform entries, although the
  // fields above hold the stripped version and the chosen entry.
  EXPECT_EQ(u.raw, published);
  const Json requests = standin_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "GET");
  EXPECT_EQ(requests[0]["accept"], "application/json");
  EXPECT_TRUE(requests[0]["userAgent"].get<std::string>().starts_with("folvendrix-update-client/")) << requests[0];
}

TEST_F(Client, EndpointsAreHttpsAndPlaceholdersAreFilledIn) {
  // The plain http address is refused by endpoints() itself, before a client exists or a request
  // is sent.
  UpdaterBuilder builder(settings_(), "1.4.3");
  auto refused = builder.endpoints({"http://127.0.0.1/desktop/update.json"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.message(),
            "The update endpoint must use a secure protocol (https): http://127.0.0.1/desktop/update.json");
  // Placeholders are recognised with plain braces and with braces written as %7B and %7D. The
  // values filled in are percent-encoded: "+" becomes %2B and the control byte 0x01 becomes %01,
  // so a version cannot alter the structure of the address.
  EXPECT_EQ(endpoint_request_url("https://h.test/{{target}}/%7B%7Barch%7D%7D/{{current_version}}?k={{bundle_type}}",
                                 "1.4.3+b\x01", "linux", "x86_64", "deb"),
            "https://h.test/linux/x86_64/1.4.3%2Bb%01?k=deb");
}

// The path lists need care here, since kWeb can appear as the target of a redirect or as the
// second feed. In the first part it is the redirect target: the first feed's request ends in a
// valid document, so the second feed is not asked.
TEST_F(Client, FeedRedirectsAreFollowedOnlyToHttps) {
  standin_.answer("release", {{"status", 302}, {"headers", {{"Location", standin_.origin() + kWeb}}}});
  standin_.answer("web", {{"status", 200}, {"feed", feed("1.6.0")}});
  auto followed = updater()->check();
  ASSERT_TRUE(followed && *followed) << (followed ? "no update" : followed.message());
  EXPECT_EQ(standin_.paths_asked(), (std::vector<std::string>{kRelease, kWeb}));

  standin_.reset();
  standin_.answer("release", {{"status", 302}, {"headers", {{"Location", "http://127.0.0.1:1" + kWeb}}}});
  auto refused = updater()->check();
  ASSERT_FALSE(refused);
  // The second feed's 404 does not replace the redirect error, so the message still tells why the
  // first feed failed.
  EXPECT_NE(refused.message().find("not https"), std::string::npos) << refused.message();
  // A refused hop counts as no answer: the second feed is asked (it answers 404 here).
  EXPECT_EQ(standin_.paths_asked(), (std::vector<std::string>{kRelease, kWeb}));

  standin_.reset();
  // The location is a bare path, so it is resolved against the address just asked and stays on
  // https; the hop count is what ends the loop.
  standin_.answer("release", {{"status", 302}, {"headers", {{"Location", kRelease}}}});  // to itself, forever
  auto looping = updater()->check();
  ASSERT_FALSE(looping);
  EXPECT_NE(looping.message().find("too many redirects"), std::string::npos) << looping.message();
  // The first request and ten hops to the first feed, then the second feed.
  std::vector<std::string> asked(11, kRelease);
  asked.push_back(kWeb);
  EXPECT_EQ(standin_.paths_asked(), asked);
}

TEST_F(Client, DownloadsOnlyPackagesThisKeySigned) {
  testing::MinisignKeyPair other(temp_.path(), "other");
  // 17 bytes of script and 300000 of filling, well below the 1048576 byte cap, so no row fails for
  // its size.
  const std::string package = "#!/bin/sh\nexit 0\n" + std::string(300000, '#');
  const std::string url = standin_.put_package("p.sh", package);
  const std::string missing = standin_.put_package("gone.sh", package, "status=404");
  struct Case {
    const char* what;
    std::string url;
    std::string signature;
    std::string outcome;  // "ok" or the message
  };
  // The first four rows fetch the same bytes and differ only in the signature. A signature from
  // another key and one over other content give different messages, so the two causes can be told
  // apart.
  for (const Case& c : {
           Case{"prehashed", url, key_.sign(package), "ok"},
           Case{"legacy", url, key_.sign(package, true), "ok"},
           Case{"another key", url, other.sign(package), "The update was signed with a different key"},
           Case{"another package", url, key_.sign(package + "x"), "The update package does not match its signature"},
           Case{"not there", missing, key_.sign(package), "Download request failed with status: 404 Not Found"},
       }) {
    Update update;
    update.url = c.url;
    update.signature = c.signature;
    std::size_t chunks = 0, received = 0;
    std::optional<std::uint64_t> total;
    // The callback gets the size of each chunk, not a running sum, so the test adds them up. The
    // total is optional, as a server need not announce a length.
    auto bytes = updater()->download(update, {}, [&](std::size_t n, std::optional<std::uint64_t> length) {
      ++chunks;
      received += n;
      total = length;
    });
    EXPECT_EQ(bytes ? "ok" : bytes.message(), c.outcome) << c.what;
    if (bytes) {
      EXPECT_EQ(testing::contents_of(*bytes), package) << c.what;
      EXPECT_GT(chunks, 0u);
      EXPECT_EQ(received, package.size());
      // Comparing the optional with a number also fails when no length was reported.
      EXPECT_EQ(total, package.size());
    }
  }
  const Json requests = standin_.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0]["accept"], "application/octet-stream");
}

TEST_F(Client, APackageOverTheCapIsRefusedAndADeadlineEndsAStalledRequest) {
  // 2097152 bytes, twice the cap. The signature made below is valid for them, so the size is the
  // only ground for refusal.
  const std::string big(2 << 20, 'x');
  Update update;
  update.url = standin_.put_package("big.bin", big);
  update.signature = key_.sign(big);
  auto refused = updater()->download(update);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.message(), "The update server's answer is larger than the allowed 1048576 bytes");

  standin_.answer("release", {{"silent", true}});
  auto client = updater();
  // The deadline is a point on the steady clock, not a duration, so a change of the system time
  // cannot move it.
  auto silent = client->check(std::chrono::steady_clock::now() + std::chrono::milliseconds(300));
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.message(), "The update request was abandoned at the time limit");
}

// Downloads write into $TMPDIR: here a folder of the test's own, to see what stays there.
class Downloads : public Client {
 protected:
  void SetUp() override {
    Client::SetUp();
    std::filesystem::create_directories(staging_);
    // The value is copied into a string before setenv runs, because the pointer from getenv may
    // not outlive a change to that variable. An absent variable is kept apart from an empty one,
    // so TearDown can restore either state.
    const char* before = std::getenv("TMPDIR");
    saved_tmpdir_ = before ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("TMPDIR", staging_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_tmpdir_)
      ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  // The walk is recursive, so a file left inside a staging folder is listed as well as the folder
  // itself. A file without a name does not appear.
  std::vector<std::string> staged() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(staging_))
      names.push_back(std::filesystem::relative(entry.path(), staging_).string());
    return names;
  }
  // The client is gone when this returns, so the package file must stand on its own. The cap
  // defaults to 1048576 bytes; a test that needs another limit to strike first raises it.
  Result<PackageFile> download(const std::string& url, const std::string& signature, std::uint64_t cap = 1 << 20) {
    UpdateSettings s = settings_();
    s.max_package_bytes = cap;
    UpdaterBuilder builder(s, "1.4.3");
    builder.pubkey(s.pubkey);
    if (auto set = builder.endpoints(s.endpoints); !set) return set.error();
    auto client = builder.build();
    if (!client) return client.error();
    Update update;
    update.url = url;
    update.signature = signature;
    return client->download(update);
  }

  // temp_ belongs to the base class and is therefore ready when this path is formed.
  const std::filesystem::path staging_ = temp_.path() / "staging";
  std::optional<std::string> saved_tmpdir_;
};

TEST_F(Downloads, AVerifiedPackageIsAPrivateUnnamedFileAndAFailedOneLeavesNothing) {
  const std::string package = "#!/bin/sh\nexit 0\n" + std::string(700'000, '#');
  std::string changed = package;
  // Flips one bit deep in the filling, turning '#' (0x23) into '"' (0x22). The length stays the
  // same, so only the signature can reveal the change.
  changed[400'000] ^= 0x01;
  const std::string whole = standin_.put_package("whole.sh", package);
  const std::string one_byte = standin_.put_package("changed.sh", changed);
  const std::string cut = standin_.put_package("cut.sh", package, "cut=1");
  // 700017 + 400000 = 1100017 bytes, just over the cap of 1048576, while the other packages stay
  // under it.
  const std::string big = standin_.put_package("big.sh", package + std::string(400'000, '#'));
  struct Case {
    const char* what;
    std::string url;
    bool legacy;
    std::string outcome;  // "ok" or the message
  };
  for (const Case& c : {
           Case{"whole, prehashed", whole, false, "ok"},
           Case{"whole, legacy", whole, true, "ok"},
           Case{"one byte changed, prehashed", one_byte, false, "The update package does not match its signature"},
           Case{"one byte changed, legacy", one_byte, true, "The update package does not match its signature"},
           Case{"cut short", cut, false, "error decoding response body: Transferred a partial file"},
           Case{"over the cap", big, false, "The update server's answer is larger than the allowed 1048576 bytes"},
       }) {
    {
      // The signature is always made over the unchanged package. The inner block ends the file's
      // life before the folder is looked at again, so the last check covers successful downloads
      // too, not only failed ones.
      auto file = download(c.url, key_.sign(package, c.legacy));
      EXPECT_EQ(file ? "ok" : file.message(), c.outcome) << c.what;
      if (file) {
        EXPECT_EQ(testing::contents_of(*file), package) << c.what;
        // One folder only this user can enter, holding no name for the file yet.
        const auto names = staged();
        // Fatal, because names[0] is read next.
        ASSERT_EQ(names.size(), 1u) << c.what;
        EXPECT_EQ(std::filesystem::status(staging_ / names[0]).permissions(), std::filesystem::perms::owner_all);
      }
    }
    EXPECT_TRUE(staged().empty()) << c.what;
  }
}

// A disk that fills up half-way: a 1 MiB file system of a child's own mount namespace.
TEST_F(Downloads, ADiskThatFillsUpEndsTheDownloadWithNothingLeft) {
  // 1500017 bytes: more than the 1048576 the small file system holds, but less than the 4194304
  // allowed in the child, so the disk gives out before the cap does.
  const std::string package = "#!/bin/sh\nexit 0\n" + std::string(1'500'000, '#');
  const std::string url = standin_.put_package("large.sh", package);
  const std::string signature = key_.sign(package);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  // The mount must not touch the test process, so a child does the work and sends one line of text
  // back through the pipe. The package is already published and signed at this point.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    // Does not return. _exit skips destructors and exit handlers, so the child neither cleans up
    // the fixture it shares with the parent nor runs on into gtest.
    auto say = [&](const std::string& text) {
      (void)!::write(report[1], text.data(), text.size());
      ::_exit(0);
    };
    // As root a mount namespace is enough; otherwise a user namespace that maps this user.
    const uid_t uid = ::getuid();
    // Both ids are read before unshare, since inside a new user namespace they read as the
    // overflow id until the maps are written.
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWNS) != 0) {
      if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) say("skip: no mount namespace");
      // The kernel lets an unprivileged process write gid_map only after setgroups is denied, so
      // this comes first. Each map line gives inside id, outside id and count: user 1000 writes "0
      // 1000 1" and becomes root inside. Each stream is a temporary, so its text is written out at
      // the end of its statement.
      std::ofstream("/proc/self/setgroups") << "deny";
      std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
      std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    // Making the tree private first keeps the new mount from spreading to the parent's namespace.
    // The small file system then covers the folder TMPDIR already names.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", staging_.c_str(), "tmpfs", 0, "size=1m") != 0)
      say("skip: no small file system");
    std::string outcome;
    {
      // The block closes the file before the folder is counted, as in the test above.
      auto file = download(url, signature, 4 << 20);
      outcome = file ? std::string("ok") : file.message();
    }
    // The count has to be taken in the child, because the parent cannot see into this mount. A
    // clean failure reads "message|0".
    say(outcome + "|" + std::to_string(staged().size()));
  }
  ::close(report[1]);
  std::string heard;
  char buffer[512];
  // The read loop ends when no write end is open any more, which is why the parent closes its own
  // copy first. Text may arrive in pieces, so it is appended.
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) heard.append(buffer, std::size_t(n));
  ::close(report[0]);
  // Reaps the child; its exit status is not examined, as a child that dies early leaves the text
  // incomplete and fails the comparison below.
  int status = 0;
  ::waitpid(child, &status, 0);
  if (heard.starts_with("skip: ")) GTEST_SKIP() << heard;
  EXPECT_EQ(heard, "Cannot stage the update: No space left on device|0");
}

}  // namespace
}  // namespace app_lib::updates
