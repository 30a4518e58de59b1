// The free-source client's filter of candidate addresses by their parsed form (peers are judged
// by the HTTPS client's strict policy, tested in tests/https). The URL table is also parsed by
// Node's WHATWG URL, so our parser's view of scheme, user info and host is the one a browser
// would have.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "retrieval_free/address_rules.hpp"

namespace app_lib::retrieval_free {
namespace {

struct UrlCase {
  const char* text;
  bool fetchable;
};
const std::vector<UrlCase> kUrls = {
    {"http://x.org/a.pdf", false},
    {"https://u@x.org/", false},
    {"https://u:p@x.org/", false},
    {"https://:p@x.org/", false},
    {"https://10.1.2.3/", false},
    {"https://[::1]/", false},
    {"https://0x7f.1/", false},
    {"https://nas.local/", false},
    {"https://NAS.LOCAL./", false},
    {"https://x.localhost../", false},
    {"https://a.localhost/", false},
    {"https://localhost/", false},
    {"https://box.internal/x", false},
    {"https://intranet/", false},
    {"HTTPS://Ex.ORG:8443/p?q", true},
    {"https://europepmc.org/articles/PMC1/?pdf=render", true},
    {"ftp://x.org/a.pdf", false},
    {"/relative/a.pdf", false},
    {"https://", false},
    {"https://exa mple.org/", false},
};

TEST(FetchableUrl, Table) {
  for (const auto& c : kUrls) EXPECT_EQ(is_fetchable_url(c.text), c.fetchable) << c.text;
}

// Node's URL gives the scheme, user info and host every rule above reads; a differing parse
// would let an address through that a browser sees as another host.
TEST(FetchableUrl, SameVerdictFromNodesUrl) {
  nlohmann::json inputs = nlohmann::json::array();
  for (const auto& c : kUrls) inputs.push_back(c.text);
  const std::string script =
      "const rules=(t)=>{let u;try{u=new URL(t)}catch{return false}"
      "if(u.protocol!=='https:'||u.username||u.password)return false;const h=u.hostname.toLowerCase();"
      "if(!h.includes('.')||h.startsWith('['))return false;"
      "if(/^\\d+\\.\\d+\\.\\d+\\.\\d+$/.test(h))return false;"
      "const n=h.replace(/\\.+$/,'');"
      "if(n==='localhost'||n.endsWith('.localhost')||n.endsWith('.local')||n.endsWith('.internal'))return false;"
      "return true};"
      "process.stdout.write(JSON.stringify(JSON.parse(process.argv[1]).map(rules)))";
  std::string quoted_inputs = inputs.dump();
  std::string command = "node -e \"$FV_SCRIPT\" \"$FV_INPUTS\"";
  ::setenv("FV_SCRIPT", script.c_str(), 1);
  ::setenv("FV_INPUTS", quoted_inputs.c_str(), 1);
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ASSERT_EQ(::pclose(pipe), 0) << out;
  const auto verdicts = nlohmann::json::parse(out, nullptr, false);
  ASSERT_TRUE(verdicts.is_array()) << out;
  ASSERT_EQ(verdicts.size(), kUrls.size());
  for (std::size_t i = 0; i < kUrls.size(); ++i)
    EXPECT_EQ(verdicts[i].get<bool>(), is_fetchable_url(kUrls[i].text)) << kUrls[i].text;
}

TEST(RedirectPolicy, FollowsFetchableTargetsWhileTheChainIsShort) {
  const std::vector<std::string> four = {"https://a.org/1", "https://a.org/2", "https://a.org/3", "https://a.org/4"};
  EXPECT_EQ(free_redirect_policy("https://b.org/x", four), Redirect::Follow);
  auto five = four;
  five.push_back("https://a.org/5");
  EXPECT_EQ(free_redirect_policy("https://b.org/x", five), Redirect::Stop);
  for (const char* target :
       {"http://b.org/x", "https://192.168.1.1/", "https://nas.local/", "https://u@b.org/", "https://box.internal/"})
    EXPECT_EQ(free_redirect_policy(target, {"https://a.org/1"}), Redirect::Stop) << target;
}

}  // namespace
}  // namespace app_lib::retrieval_free
