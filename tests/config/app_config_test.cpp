/*
 * Pins the values built into the program: the main window, the application's identity, the package
 * details, the version parser's strictness and the content security policy. The release policy is
 * compared with text put together from the same settings constants the test includes, so a changed
 * host moves both sides, while the wording and order of the directives stay fixed. The development
 * policy is then compared with the release one, directive by directive. The tests share no state
 * and can run in any order.
 */
#include <gtest/gtest.h>

#include "config/app_config.hpp"
#include "config/build_settings.hpp"

namespace app_lib::config {
namespace {

TEST(BuiltInConfig, MainWindow) {
  const auto c = built_in_config();
  // Fatal, because windows[0] is read next.
  ASSERT_EQ(c.windows.size(), 1u);
  const auto& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Folvendrix");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.inner_size.width, 1280);
  EXPECT_EQ(w.inner_size.height, 850);
  // The minimum size is optional and must be present before it is dereferenced. The maximum is
  // expected to be absent, which leaves growth unlimited.
  ASSERT_TRUE(w.min_inner_size);
  EXPECT_EQ(w.min_inner_size->width, 960);
  EXPECT_EQ(w.min_inner_size->height, 640);
  EXPECT_FALSE(w.max_inner_size);
  EXPECT_TRUE(w.drag_drop_enabled);
  EXPECT_FALSE(w.zoom_hotkeys_enabled);
  EXPECT_FALSE(w.use_https_scheme);
  EXPECT_EQ(c.identifier, "com.folvendrix.desktop");
  EXPECT_EQ(c.product_name, "Folvendrix Desktop");
  EXPECT_EQ(c.dev_url, "http://localhost:1420/");
  EXPECT_FALSE(c.development) << "a released build must never load the development server";
}

TEST(BuiltInConfig, PackageInfo) {
  auto p = package_info();
  ASSERT_TRUE(p) << p.message();
  EXPECT_EQ(p->name, "Folvendrix Desktop");
  EXPECT_EQ(p->version.text(), "1.4.3");
  EXPECT_EQ(p->crate_name, "folvendrix-desktop");
  EXPECT_EQ(p->description, "Folvendrix desktop workspace");
}

TEST(SemVer, Parse) {
  EXPECT_TRUE(frame::SemVer::parse("1.4.3"));
  EXPECT_TRUE(frame::SemVer::parse("0.0.0"));
  // Exactly three dot-separated numbers, with nothing before or after them. A leading zero is
  // refused in "01.4.3", while a plain 0 is fine, as "0.0.0" shows.
  for (const char* bad : {"", "1.4", "1.4.3.", "1..3", "01.4.3", "1.4.x", "v1.4.3", "1.4.3 "})
    EXPECT_FALSE(frame::SemVer::parse(bad)) << bad;
}

TEST(ContentSecurityPolicy, ReleaseText) {
  const std::string api = settings::api_host;
  const std::string pay = std::string("https://") + settings::payment_script_host;
  const std::string hooks = std::string("https://") + settings::payment_hooks_host;
  const std::string payapi = std::string("https://") + settings::payment_api_host;
  const std::string storage = std::string("https://") + settings::storage_host;
  // The bucket's host is a subdomain of the storage host. A policy source without a wildcard does
  // not cover subdomains, so both have to be listed.
  const std::string bucket = std::string("https://") + settings::pdf_bucket + "." + settings::storage_host;
  const std::string idp = std::string("https://*.") + settings::identity_domain;
  const std::string expected =
      "default-src 'self'; object-src 'none'; base-uri 'none'; form-action 'self'; script-src 'self' " + pay +
      "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: https://" + api +
      "; connect-src 'self' ipc: http://ipc.localhost " + idp + " https://" + api + " " + payapi + " " + storage + " " +
      bucket + " wss://" + api + "; worker-src 'self' blob:; frame-src blob: " + pay + " " + hooks +
      "; font-src 'self' data:;";
  EXPECT_EQ(release_policy(), expected);
  EXPECT_EQ(built_in_config().security.csp, expected);
}

TEST(ContentSecurityPolicy, DevelopmentDiffersOnlyWhereItShould) {
  const std::string release = release_policy();
  const std::string dev = development_policy();
  auto directives = [](const std::string& p) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < p.size()) {
      std::size_t end = p.find(';', start);
      out.push_back(p.substr(start, end - start));
      // Skips the semicolon and the space after it. In "a b; c d;" the first piece ends at 3 and
      // the next starts at 5; after the last semicolon at 8, start becomes 10, past the length of
      // 9, and the loop ends. The text must end with a semicolon, or the loop would not finish.
      start = end + 2;
    }
    return out;
  };
  const auto r = directives(release), d = directives(dev);
  // Equal counts make the pairing by position below valid, so both policies must keep their
  // directives in the same order.
  ASSERT_EQ(r.size(), 11u);
  ASSERT_EQ(d.size(), 11u);
  for (std::size_t i = 0; i < r.size(); ++i) {
    // rfind with position 0 is a prefix test. Only these three directives may differ; the other
    // eight must be identical.
    const bool changes =
        r[i].rfind("script-src", 0) == 0 || r[i].rfind("img-src", 0) == 0 || r[i].rfind("connect-src", 0) == 0;
    if (!changes) { EXPECT_EQ(r[i], d[i]); }
  }
  EXPECT_NE(dev.find("script-src 'self' 'unsafe-inline' https://"), std::string::npos);
  EXPECT_NE(dev.find("connect-src 'self' http://localhost:1420 ws://localhost:1420 ipc: http://ipc.localhost "
                     "http://127.0.0.1:8000 http://localhost:8000 ws://127.0.0.1:8000 ws://localhost:8000 "),
            std::string::npos);
  // Searching across the directive boundary shows that the two development addresses close
  // img-src, the directive just before connect-src.
  EXPECT_NE(dev.find("http://127.0.0.1:8000 http://localhost:8000; connect-src"), std::string::npos);
  EXPECT_EQ(release.find("localhost:1420"), std::string::npos);
  EXPECT_EQ(release.find(":8000"), std::string::npos);
}

}  // namespace
}  // namespace app_lib::config
