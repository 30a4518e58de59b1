// The three sign-in cache commands as the page calls them, through the frame's access check
// and a dispatcher over the room's rows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "frame/headless/headless_backend.hpp"
#include "lib/sign_in_cache/sign_in_cache.hpp"
#include "platform/data_protection.hpp"
#include "support/headless_app.hpp"
#include "support/temp_folder.hpp"

namespace app_lib {
namespace {

namespace fs = std::filesystem;
using frame::InvokeResponse;
using Json = nlohmann::json;

// Each test has its own folder and its own app, and reaches the commands by name with JSON
// arguments, so argument reading is tested along with the sealing itself.
class SignInCache : public ::testing::Test {
 protected:
  // The environment is pointed at the test's folder before the app is built, so that anything
  // looked up through these variables during a test lands there and not in the user's own folders.
  void SetUp() override {
    ::setenv("LOCALAPPDATA", root_.c_str(), 1);
    ::setenv("HOME", root_.c_str(), 1);
    frame::Builder builder;
    builder.invoke_handler([](frame::Invoke& call) {
      static const commands::Dispatcher dispatcher(sign_in_cache_command_rows());
      return dispatcher.dispatch(call);
    });
    app_.emplace(std::move(builder));
    ASSERT_TRUE(app_->started());
  }
  // The app is ended here, while the folder it was given still exists.
  void TearDown() override { app_.reset(); }
  InvokeResponse call(const std::string& name, const Json& args) {
    return frame::headless::invoke(app_->app(), "main", name, args.dump()).get();
  }
  // The sealed bytes of a protect call, as the page receives them.
  Json protect(const std::string& text) {
    // A failed call is reported here with its text, but parsing still goes on, so a reply that is
    // not JSON also throws.
    const auto reply = call("auth_cache_protect", {{"value", text}});
    EXPECT_EQ(reply.kind, InvokeResponse::Kind::Json) << reply.text;
    return Json::parse(reply.text);
  }

  testing::TempFolder temp_{testing::named_after_test("sign-in-cache")};
  const fs::path root_ = temp_.path();
  std::optional<testing::HeadlessApp> app_;
};

TEST_F(SignInCache, AvailableIsAlwaysTrue) {
  // The command ignores its arguments: a value of the wrong type, which the other two would
  // refuse, changes nothing.
  for (const Json& args : {Json::object(), Json{{"value", 5}}}) {
    const auto reply = call("auth_cache_available", args);
    EXPECT_EQ(reply.kind, InvokeResponse::Kind::Json);
    EXPECT_EQ(reply.text, "true");
  }
}

TEST_F(SignInCache, ProtectThenUnprotectGivesTheTextBack) {
  // The names hold two-byte and three-byte UTF-8 characters. entry.size() counts bytes, so the
  // size check below shows that sealing works on the encoded bytes and adds 29 to them.
  const std::string entry = R"({"id_token":"eyJhbGciOi...","user":{"name":"Zoë Ångström 李"}})";
  const Json sealed = protect(entry);
  ASSERT_TRUE(sealed.is_array());
  EXPECT_EQ(sealed.size(), entry.size() + 29);
  // The sealed form is an array of plain numbers from 0 to 255, which can be handed back to
  // unprotect unchanged.
  for (const Json& b : sealed) ASSERT_TRUE(b.is_number_unsigned() && b.get<unsigned>() <= 255);
  const auto reply = call("auth_cache_unprotect", {{"value", sealed}});
  ASSERT_EQ(reply.kind, InvokeResponse::Kind::Json) << reply.text;
  EXPECT_EQ(Json::parse(reply.text), entry);
}

TEST_F(SignInCache, RoutineFailuresAreTheReplies) {
  struct Case {
    std::string command;
    Json value;
    std::string reply;
  };
  Json altered = protect("entry");
  // Adding 1 modulo 256 changes the byte whatever it was, with 255 becoming 0, and keeps it in
  // range. The altered array therefore passes argument reading and fails at unsealing.
  altered[altered.size() - 1] = (altered.back().get<int>() + 1) % 256;
  // An empty reply text marks a case that must succeed. Each limit is itself allowed: a text of
  // exactly kSealInputLimit bytes is sealed, and one more is too large. An array of
  // kUnsealInputLimit zeros passes the size check and is refused as locked instead, the same
  // answer as for altered or empty input.
  const std::vector<Case> cases = {
      {"auth_cache_protect", std::string(platform::kSealInputLimit, 'a'), ""},
      {"auth_cache_protect", std::string(platform::kSealInputLimit + 1, 'a'), platform::kSignInCacheTooLarge},
      {"auth_cache_unprotect", Json(std::vector<int>(platform::kUnsealInputLimit + 1, 0)),
       platform::kSignInCacheTooLarge},
      {"auth_cache_unprotect", Json(std::vector<int>(platform::kUnsealInputLimit, 0)), platform::kSignInCacheLocked},
      {"auth_cache_unprotect", altered, platform::kSignInCacheLocked},
      {"auth_cache_unprotect", Json::array(), platform::kSignInCacheLocked},
  };
  for (const Case& c : cases) {
    const auto reply = call(c.command, {{"value", c.value}});
    if (c.reply.empty()) {
      EXPECT_EQ(reply.kind, InvokeResponse::Kind::Json) << reply.text;
    } else {
      EXPECT_EQ(reply.kind, InvokeResponse::Kind::Error) << c.command;
      EXPECT_EQ(reply.text, c.reply) << c.command;
    }
  }
}

TEST_F(SignInCache, ArgumentsOfTheWrongShapeAreRefusedByArgumentReading) {
  const Json sealed = protect("entry");
  // Sealing the five bytes of "entry" gives 34 numbers, so index 3 exists. 256 and -1 are the
  // nearest values outside a byte on either side.
  Json with_256 = sealed, with_minus = sealed;
  with_256[3] = 256;
  with_minus[3] = -1;
  struct Case {
    std::string command;
    Json args;
    std::string reply;
  };
  // These messages come from reading the arguments, so they name the argument and the command,
  // unlike the fixed texts for too large or locked input. Base64 text is not taken in place of the
  // number array.
  const std::vector<Case> cases = {
      {"auth_cache_protect", Json::object(),
       "invalid args `value` for command `auth_cache_protect`: command auth_cache_protect missing required key value"},
      {"auth_cache_protect",
       {{"value", Json::array({1, 2})}},
       "invalid args `value` for command `auth_cache_protect`: invalid type: sequence, expected a string"},
      {"auth_cache_unprotect",
       {{"value", with_256}},
       "invalid args `value` for command `auth_cache_unprotect`: invalid value: integer `256`, expected u8"},
      {"auth_cache_unprotect",
       {{"value", with_minus}},
       "invalid args `value` for command `auth_cache_unprotect`: invalid value: integer `-1`, expected u8"},
      {"auth_cache_unprotect",
       {{"value", "AQID"}},
       "invalid args `value` for command `auth_cache_unprotect`: invalid type: string \"AQID\", expected a sequence"},
  };
  for (const Case& c : cases) {
    const auto reply = call(c.command, c.args);
    EXPECT_EQ(reply.kind, InvokeResponse::Kind::Error);
    EXPECT_EQ(reply.text, c.reply);
  }
}

}  // namespace
}  // namespace app_lib
