// The main window's navigation guard: the decision table with placeholder hosts, then the
// hook on a real frame (headless back end), where the follow-ups must arrive as posted
// main-thread tasks: the window's recorded navigations and a recording opener show them.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frame/headless/headless_backend.hpp"
#include "nav_guard/nav_guard.hpp"
#include "support/headless_app.hpp"

namespace app_lib::nav_guard {
namespace {

using url::Url;

NavGuardHosts placeholder_hosts() {
  NavGuardHosts hosts;
  hosts.web_host = "www.service.test";
  hosts.web_domain = "service.test";
  hosts.identity_tenant_host = "tenant.idp.test";
  return hosts;
}

Url url(const std::string& text) {
  auto parsed = Url::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(Url{});
}

// "allow", "open" or "redirect <href>".
std::string describe(const NavigationDecision& decision) {
  if (std::holds_alternative<Allow>(decision)) return "allow";
  if (std::holds_alternative<OpenExternally>(decision)) return "open";
  return "redirect " + std::get<RedirectInApp>(decision).url.href();
}

struct Case {
  const char* target;
  const char* decision;
};

TEST(ClassifyNavigation, FollowsTheRulesInOrder) {
  const Url base = url("folvendrix://localhost/");
  const Case cases[] = {
      // The service's web site: its five in-app pages come back into the application.
      {"https://www.service.test/login/", "redirect folvendrix://localhost/login"},
      {"https://www.service.test/login//", "redirect folvendrix://localhost/login"},
      {"https://www.service.test/account?x=1#f", "redirect folvendrix://localhost/account?x=1"},
      {"https://www.service.test/billing?", "redirect folvendrix://localhost/billing?"},
      {"https://www.service.test/notifications?a=%27b%27&c",
       "redirect folvendrix://localhost/notifications?a=%27b%27&c"},
      {"http://service.test:8080/workspace", "redirect folvendrix://localhost/workspace"},
      {"https://user:pw@WWW.Service.TEST/login", "redirect folvendrix://localhost/login"},
      // ... and the rest of the site goes to the browser.
      {"https://www.service.test/Account", "open"},
      {"https://www.service.test/", "open"},
      {"https://www.service.test", "open"},
      {"https://service.test/login/extra", "open"},
      {"https://www.service.test/login%2F", "open"},
      {"https://docs.service.test/login", "open"},
      {"https://www.service.test./login", "open"},
      {"ftp://www.service.test/login", "open"},
      // The application's own origin.
      {"folvendrix://localhost/", "allow"},
      {"folvendrix://localhost/library?x=1#y", "allow"},
      {"folvendrix://elsewhere/", "open"},
      // The identity provider's tenant, over https on the default port, without a user name.
      {"https://tenant.idp.test/authorize?client_id=x", "allow"},
      {"https://tenant.idp.test:443/u/login", "allow"},
      {"https://:secret@tenant.idp.test/", "allow"},
      {"https://tenant.idp.test:8443/", "open"},
      {"http://tenant.idp.test/", "open"},
      {"https://user@tenant.idp.test/", "open"},
      {"https://eu.tenant.idp.test/", "open"},
      {"about:blank", "allow"},
      {"about:blank#x", "open"},
      {"about:blank?x", "open"},
      {"mailto:someone@example.com", "open"},
      {"file:///etc/passwd", "open"},
      {"https://elsewhere.example/page", "open"},
      // The frame serves no http(s) origin of its own, so no plain local host is admitted.
      {"http://localhost/", "open"},
  };
  for (const Case& c : cases) {
    const NavigationDecision decision = classify_navigation(url(c.target), base, placeholder_hosts());
    EXPECT_EQ(describe(decision), c.decision) << c.target;
    // A redirect lands on the application's origin and passes on its second pass.
    if (auto* redirect = std::get_if<RedirectInApp>(&decision)) {
      EXPECT_EQ(describe(classify_navigation(redirect->url, base, placeholder_hosts())), "allow") << c.target;
    }
  }
}

TEST(ClassifyNavigation, AdmitsTheSignInStandInOnlyByItsExactOrigin) {
  const Url base = url("folvendrix://localhost/");
  NavGuardHosts hosts = placeholder_hosts();
  EXPECT_EQ(describe(classify_navigation(url("http://127.0.0.1:8001/authorize"), base, hosts)), "open");
  hosts.local_sign_in_origin = "http://127.0.0.1:8001";
  const Case cases[] = {
      {"http://127.0.0.1:8001/authorize?x=1", "allow"}, {"http://127.0.0.1:8001/v2/logout", "allow"},
      {"http://127.0.0.1:8002/authorize", "open"},      {"https://127.0.0.1:8001/authorize", "open"},
      {"http://user@127.0.0.1:8001/authorize", "open"}, {"http://localhost:8001/authorize", "open"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(describe(classify_navigation(url(c.target), base, hosts)), c.decision) << c.target;
}

TEST(ClassifyNavigation, TheShippedHostsAreSet) {
  const NavGuardHosts hosts = NavGuardHosts::built_in();
  EXPECT_FALSE(hosts.web_host.empty());
  EXPECT_FALSE(hosts.web_domain.empty());
  EXPECT_FALSE(hosts.identity_tenant_host.empty());
  EXPECT_TRUE(hosts.asset_host.empty());
}

// A frame with only the guard, the placeholder hosts and an opener that records.
class GuardedFrame : public ::testing::Test {
 protected:
  void start(frame::AppContext context = testing::test_context()) {
    frame::Builder builder;
    builder.plugin(build_nav_guard(options()));
    running_.emplace(std::move(builder), std::move(context));
    ASSERT_TRUE(running_->started());
  }

  // Navigates the window as its page would, then lets the posted follow-ups run.
  void navigate(const std::string& label, const std::string& target) {
    running_->on_main([&] {
      running_->app().get_window(label)->navigate(target);
      return 0;
    });
    running_->on_main([] { return 0; });
  }
  std::vector<std::string> loaded(const std::string& label) {
    for (const auto& w : running_->recorder().windows())
      if (w.label == label) return {w.navigations.begin() + 1, w.navigations.end()};  // after the first page
    return {};
  }
  NavGuardOptions options() {
    NavGuardOptions options;
    options.hosts = placeholder_hosts();
    options.open = [opened = opened_, mutex = mutex_](const std::string& text) -> Result<void> {
      std::lock_guard<std::mutex> lock(*mutex);
      opened->push_back(text);
      return {};
    };
    return options;
  }
  std::vector<std::string> opened() {
    std::lock_guard<std::mutex> lock(*mutex_);
    return *opened_;
  }

  std::shared_ptr<std::vector<std::string>> opened_ = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
  std::optional<testing::HeadlessApp> running_;
};

using Strings = std::vector<std::string>;

TEST_F(GuardedFrame, FollowUpsReachTheWindowOrTheBrowser) {
  start();
  struct Step {
    const char* target;
    Strings loaded;  // what the main window loads, in order
    Strings opened;  // what the browser is given
  };
  const Step steps[] = {
      {"https://www.service.test/login//", {"folvendrix://localhost/login"}, {}},
      {"https://www.service.test/account?x=1#f", {"folvendrix://localhost/account?x=1"}, {}},
      {"https://www.service.test/Account", {}, {"https://www.service.test/Account"}},
      {"HTTPS://Elsewhere.Example/a b#frag", {}, {"https://elsewhere.example/a%20b#frag"}},
      {"https://tenant.idp.test:443/authorize", {"https://tenant.idp.test:443/authorize"}, {}},
      {"https://tenant.idp.test:8443/", {}, {"https://tenant.idp.test:8443/"}},
      {"http://tenant.idp.test/", {}, {"http://tenant.idp.test/"}},
      // Refused by the guard and by the web-address check: nothing opens.
      {"https://user@tenant.idp.test/", {}, {}},
      {"about:blank#x", {}, {}},
      {"mailto:someone@example.com", {}, {}},
      {"about:blank", {"about:blank"}, {}},
  };
  std::size_t loaded_before = 0, opened_before = 0;
  for (const Step& step : steps) {
    navigate("main", step.target);
    const Strings now_loaded = loaded("main"), now_opened = opened();
    EXPECT_EQ(Strings(now_loaded.begin() + long(loaded_before), now_loaded.end()), step.loaded) << step.target;
    EXPECT_EQ(Strings(now_opened.begin() + long(opened_before), now_opened.end()), step.opened) << step.target;
    loaded_before = now_loaded.size();
    opened_before = now_opened.size();
  }
}

TEST_F(GuardedFrame, OtherWindowsAreNeverLookedAt) {
  start();
  ASSERT_TRUE(running_->open_window("connector-approval-7"));
  navigate("connector-approval-7", "https://elsewhere.example/");
  navigate("connector-approval-7", "mailto:someone@example.com");
  EXPECT_EQ(loaded("connector-approval-7"), (Strings{"https://elsewhere.example/", "mailto:someone@example.com"}));
  EXPECT_TRUE(opened().empty());
}

TEST_F(GuardedFrame, TheHookOnlyPostsItsFollowUps) {
  start();
  // Inside the hook nothing has happened yet; both follow-ups run after it returned.
  const auto during = running_->on_main([&] {
    const frame::App& app = running_->app();
    const frame::Window main = *app.get_window("main");
    const bool to_browser = guard_navigation(app, main, "https://elsewhere.example/", options());
    const bool to_app = guard_navigation(app, main, "https://service.test/billing", options());
    return std::make_tuple(to_browser, to_app, opened().size(), loaded("main").size());
  });
  EXPECT_EQ(during, std::make_tuple(false, false, std::size_t(0), std::size_t(0)));
  running_->on_main([] { return 0; });
  EXPECT_EQ(opened(), Strings{"https://elsewhere.example/"});
  EXPECT_EQ(loaded("main"), Strings{"folvendrix://localhost/billing"});
}

TEST_F(GuardedFrame, ADevelopmentBuildKeepsItsDevelopmentServer) {
  frame::AppContext context = testing::test_context();
  context.config.development = true;
  context.config.dev_url = "http://localhost:1420/";
  start(std::move(context));
  navigate("main", "http://localhost:1420/library");
  navigate("main", "https://www.service.test/login");
  navigate("main", "http://localhost:1421/");
  EXPECT_EQ(loaded("main"), (Strings{"http://localhost:1420/library", "http://localhost:1420/login"}));
  EXPECT_EQ(opened(), (Strings{"http://localhost:1421/"}));
}

}  // namespace
}  // namespace app_lib::nav_guard
