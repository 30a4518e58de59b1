// The dispatcher as a page meets it: through the frame's real access check, with a table of
// small commands that exercise every kind of argument, both ways of running and the replies.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "frame/dispatcher.hpp"
#include "frame/headless/headless_backend.hpp"
#include "support/headless_app.hpp"

namespace app_lib {
namespace {

using commands::CommandCall;
using commands::CommandKind;
using commands::CommandRow;
using frame::InvokeResponse;
using frame::headless::invoke;

// Counts the echo_kinds calls that got past reading their arguments. It is atomic because the same
// function is also in the table as a task.
std::atomic<int> bodies_run{0};

// The state that needs_state looks up by type and counts up under its lock.
struct Counter {
  int value = 0;
};

// Reads one argument of each kind the table knows and echoes what it read.
void echo_kinds(CommandCall& call) {
  // The order of the reads decides which refusal a page sees: the first argument that fails ends
  // the call, and the ones after it are not looked at.
  auto text = call.text("name");
  if (!text) return call.reply_error(text.message());
  auto optional = call.optional_text("collectionId");
  if (!optional) return call.reply_error(optional.message());
  auto flag = call.flag("pinned");
  if (!flag) return call.reply_error(flag.message());
  auto texts = call.texts("ids");
  if (!texts) return call.reply_error(texts.message());
  auto paths = call.paths("paths");
  if (!paths) return call.reply_error(paths.message());
  auto bytes = call.byte_list("value");
  if (!bytes) return call.reply_error(bytes.message());
  // Reached when all six reads have succeeded, so a refused call leaves the count as it was.
  ++bodies_run;
  // Keeps the keys in the order they are written, which lets a test compare the reply as exact
  // text.
  nlohmann::ordered_json out;
  out["name"] = *text;
  // Two layers: the outer result is a refusal, such as a number given for text, and the inner
  // optional is empty when the key is absent or null. The empty case is echoed as null.
  out["collectionId"] = optional->has_value() ? nlohmann::ordered_json(**optional) : nullptr;
  out["pinned"] = *flag;
  out["ids"] = *texts;
  out["paths"] = paths->size();
  out["value"] = *bytes;
  call.reply_json(out);
}

// Finds the managed Counter and adds one while holding its lock, which is kept until the function
// returns. A first call on a new app therefore answers 1.
void needs_state(CommandCall& call) {
  auto state = call.state<Counter>("state");
  if (!state) return call.reply_error(state.message());
  auto lock = (*state)->lock();
  if (!lock) return call.reply_error(lock.message());
  call.reply_json(nlohmann::json(++(*lock)->value));
}

// A task that takes as long as it is told, then says which call it was.
void slow_task(CommandCall& call) {
  auto delay = call.text("delay");
  if (!delay) return call.reply_error(delay.message());
  // The delay arrives as text in milliseconds and is echoed unchanged, so the reply identifies the
  // call.
  std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(*delay)));
  call.reply_json(nlohmann::json(*delay));
}

// Two bodies that send no reply themselves: one throws, the other just returns. The dispatcher has
// to answer for both.
void throwing_task(CommandCall&) { throw std::runtime_error("the disk went away"); }
void silent_task(CommandCall&) {}

// echo_kinds stands here twice, once for each way of running, so the same argument reading can be
// tested at once and as a task.
constexpr std::array kTable = {
    CommandRow{"echo_kinds", CommandKind::AtOnce, &echo_kinds},
    CommandRow{"echo_kinds_task", CommandKind::Task, &echo_kinds},
    CommandRow{"needs_state", CommandKind::AtOnce, &needs_state},
    CommandRow{"slow_task_x", CommandKind::Task, &slow_task},
    CommandRow{"throwing_task", CommandKind::Task, &throwing_task},
    CommandRow{"silent_task", CommandKind::Task, &silent_task},
};

// Adds an allow entry for the main window for each name to the usual test context. Names outside
// the list stay refused by the access check before the dispatcher sees them.
frame::AppContext context_admitting(std::initializer_list<const char*> names) {
  frame::AppContext context = testing::test_context();
  for (const char* name : names) {
    frame::ResolvedCommand entry;
    entry.windows.emplace_back("main");
    context.authority.allowed[name].push_back(entry);
  }
  return context;
}

// Runs the command table in a headless app. A test must call start() before call(), since the app
// does not exist until then.
class Dispatch : public ::testing::Test {
 protected:
  void start(bool manage_counter = true) {
    frame::Builder builder;
    builder.invoke_handler([](frame::Invoke& call) {
      // Built on the first call and then shared by every app that these tests start. The table it
      // is built from has static storage and outlives it.
      static const commands::Dispatcher dispatcher(kTable);
      return dispatcher.dispatch(call);
    });
    if (manage_counter) builder.manage(Counter{});
    // The near misses of echo_kinds are admitted on purpose: they must pass the access check so
    // that it is the dispatcher that turns them away.
    running_.emplace(std::move(builder),
                     context_admitting({"echo_kinds", "echo_kinds_task", "needs_state", "slow_task_x", "throwing_task",
                                        "silent_task", "Echo_kinds", "echo_kinds ", "echo_kind",
                                        "echo_kinds_extra_long_name_that_is_too_long"}));
    ASSERT_TRUE(running_->started());
  }
  InvokeResponse call(const std::string& name, const nlohmann::json& args) {
    return invoke(running_->app(), "main", name, args.dump()).get();
  }
  std::optional<testing::HeadlessApp> running_;
};

// One accepted value for each argument, which the tests copy and change in one place. The bytes 0
// and 255 are the two ends of the allowed range.
const nlohmann::json kGood = {{"name", "n"},  {"collectionId", "c"}, {"pinned", true},
                              {"ids", {"a"}}, {"paths", {"/tmp"}},   {"value", {0, 255}}};

// Returns the good arguments with one key replaced, or removed when the value is kAbsent. The
// shared original is not touched.
nlohmann::json with(std::string key, nlohmann::json value) {
  nlohmann::json args = kGood;
  if (value.is_discarded())
    args.erase(key);
  else
    args[key] = std::move(value);
  return args;
}
// A discarded value marks a key to be left out. Null could not serve, because a key holding null
// is a case of its own.
const nlohmann::json kAbsent = nlohmann::json::value_t::discarded;

TEST_F(Dispatch, ExactWholeNamesOnly) {
  start();
  EXPECT_EQ(call("echo_kinds", kGood).kind, InvokeResponse::Kind::Json);
  for (const char* name : {"Echo_kinds", "echo_kinds ", "echo_kind", "echo_kinds_extra_long_name_that_is_too_long"}) {
    const auto reply = call(name, kGood);
    EXPECT_EQ(reply.kind, InvokeResponse::Kind::Error) << name;
    EXPECT_EQ(reply.text, "Command " + std::string(name) + " not found");
  }
  // A name the access check does not admit never gets this far.
  EXPECT_EQ(call("echo_kindz", kGood).text, "Command echo_kindz not allowed by ACL");
}

TEST_F(Dispatch, ArgumentsAreReadByKindAndNothingIsConverted) {
  start();
  struct Case {
    std::string key;
    nlohmann::json value;
    std::string reply;  // empty: accepted
  };
  const std::string pre = "invalid args `";
  // Null is refused for name but accepted for collectionId, as is leaving that key out. For bytes,
  // 256 and -1 are integers out of range and give "invalid value", while 1.5 is the wrong kind and
  // gives "invalid type".
  const std::vector<Case> cases = {
      {"name", kAbsent, "invalid args `name` for command `echo_kinds`: command echo_kinds missing required key name"},
      {"name", nullptr, "invalid args `name` for command `echo_kinds`: invalid type: null, expected a string"},
      {"name", 5, "invalid args `name` for command `echo_kinds`: invalid type: integer `5`, expected a string"},
      {"collectionId", kAbsent, ""},
      {"collectionId", nullptr, ""},
      {"collectionId", 3,
       "invalid args `collectionId` for command `echo_kinds`: invalid type: integer `3`, expected a string"},
      {"pinned", "true",
       "invalid args `pinned` for command `echo_kinds`: invalid type: string \"true\", expected a boolean"},
      {"pinned", 1, "invalid args `pinned` for command `echo_kinds`: invalid type: integer `1`, expected a boolean"},
      {"pinned", kAbsent,
       "invalid args `pinned` for command `echo_kinds`: command echo_kinds missing required key pinned"},
      {"ids", {"a", 2}, "invalid args `ids` for command `echo_kinds`: invalid type: integer `2`, expected a string"},
      {"ids", "a", "invalid args `ids` for command `echo_kinds`: invalid type: string \"a\", expected a sequence"},
      {"paths", nlohmann::json::object(),
       "invalid args `paths` for command `echo_kinds`: invalid type: map, expected a sequence"},
      {"value", {1, 256}, "invalid args `value` for command `echo_kinds`: invalid value: integer `256`, expected u8"},
      {"value", {-1}, "invalid args `value` for command `echo_kinds`: invalid value: integer `-1`, expected u8"},
      {"value", "abc",
       "invalid args `value` for command `echo_kinds`: invalid type: string \"abc\", expected a sequence"},
      {"value",
       {1.5},
       "invalid args `value` for command `echo_kinds`: invalid type: floating point `1.5`, expected u8"},
  };
  for (const Case& c : cases) {
    // Taken before the call, so that the difference shows whether the body got past its arguments.
    const int before = bodies_run;
    const auto reply = call("echo_kinds", with(c.key, c.value));
    if (c.reply.empty()) {
      EXPECT_EQ(reply.kind, InvokeResponse::Kind::Json) << c.key << " " << c.value << ": " << reply.text;
      EXPECT_EQ(bodies_run, before + 1);
    } else {
      EXPECT_EQ(reply.kind, InvokeResponse::Kind::Error) << c.key;
      EXPECT_EQ(reply.text, c.reply);
      EXPECT_EQ(bodies_run, before) << "the body ran for " << c.key;
    }
  }
}

TEST_F(Dispatch, FirstRefusalInOrderAndIgnoredKeys) {
  start();
  // Every key missing: the first in the row is the one named.
  EXPECT_EQ(call("echo_kinds", nlohmann::json::object()).text,
            "invalid args `name` for command `echo_kinds`: command echo_kinds missing required key name");
  // A payload that is not an object has no keys.
  EXPECT_EQ(call("echo_kinds", nlohmann::json::array()).text,
            "invalid args `name` for command `echo_kinds`: command echo_kinds missing required key name");
  // Extra keys, injected names among them, change nothing.
  nlohmann::json extra = kGood;
  extra["state"] = 7;
  extra["vault"] = "x";
  extra["unknown"] = {1, 2};
  const auto reply = call("echo_kinds", extra);
  ASSERT_EQ(reply.kind, InvokeResponse::Kind::Json);
  EXPECT_EQ(reply.text, R"({"name":"n","collectionId":"c","pinned":true,"ids":["a"],"paths":1,"value":[0,255]})");
  // The page sends a state holding 41, yet the answer is 1: the managed Counter is used, and the
  // argument of the same name is ignored.
  EXPECT_EQ(call("needs_state", {{"state", {{"value", 41}}}}).text, "1");
}

TEST_F(Dispatch, BytesPayloadWhereAKeyIsRead) {
  start();
  const auto reply =
      frame::headless::invoke_raw(running_->app(), "main", "echo_kinds", {1, 2, 3}, {{"x-file-name", "a.bin"}}).get();
  EXPECT_EQ(reply.text,
            "invalid args `name` for command `echo_kinds`: command echo_kinds expected a value for key name but the "
            "IPC call used a bytes payload");
}

TEST_F(Dispatch, StateNeverManaged) {
  start(/*manage_counter=*/false);
  EXPECT_EQ(call("needs_state", nlohmann::json::object()).text,
            "state not managed for field `state` on command `needs_state`. Register the state with manage() before "
            "this command is called.");
}

TEST_F(Dispatch, TasksAnswerInTheirOwnTimeAndAlways) {
  start();
  // The slow call is sent first. If tasks ran one after the other, its answer would come first as
  // well, so the expected order below shows that they overlap.
  auto slow = invoke(running_->app(), "main", "slow_task_x", R"({"delay":"400"})");
  auto fast = invoke(running_->app(), "main", "slow_task_x", R"({"delay":"1"})");
  std::mutex mutex;
  std::vector<std::string> order;
  // One thread waits for each answer, and the mutex guards the shared list. After both joins the
  // list can be read without the lock.
  std::thread a([&] {
    auto r = slow.get();
    std::lock_guard<std::mutex> lock(mutex);
    order.push_back(r.text);
  });
  std::thread b([&] {
    auto r = fast.get();
    std::lock_guard<std::mutex> lock(mutex);
    order.push_back(r.text);
  });
  a.join();
  b.join();
  EXPECT_EQ(order, (std::vector<std::string>{"\"1\"", "\"400\""}));

  // A refusal inside a task is still the task's answer; so is a body that fails or forgets.
  EXPECT_EQ(call("echo_kinds_task", nlohmann::json::object()).text,
            "invalid args `name` for command `echo_kinds_task`: command echo_kinds_task missing required key name");
  EXPECT_EQ(call("throwing_task", nlohmann::json::object()).text, "the disk went away");
  // A task that returns without replying still gets an error sent, so the page is not left
  // waiting.
  EXPECT_EQ(call("silent_task", nlohmann::json::object()).text, "command silent_task ended without a reply");
}

}  // namespace
}  // namespace app_lib
