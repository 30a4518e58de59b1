// A Retrieval state over an in-memory counts store, a simulated monotonic clock, and small
// helpers to start runs and read replies.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "retrieval/plan.hpp"
#include "retrieval/retrieval.hpp"

namespace app_lib::retrieval::testing {

using nlohmann::json;
using namespace std::chrono_literals;

// The stored text in memory; remembers every save.
class MemoryCountsStore final : public CountsStore {
 public:
  explicit MemoryCountsStore(std::string text = {}) : text_(std::move(text)) {}
  std::string load_counts() override {
    std::lock_guard lock(mutex_);
    ++loads_;
    return text_;
  }
  void save_counts(std::string_view text) override {
    std::lock_guard lock(mutex_);
    text_ = std::string(text);
    ++saves_;
  }
  std::string text() {
    std::lock_guard lock(mutex_);
    return text_;
  }
  int saves() {
    std::lock_guard lock(mutex_);
    return saves_;
  }

 private:
  std::mutex mutex_;
  std::string text_;
  int loads_ = 0;
  int saves_ = 0;
};

// A clock the test moves by hand; it starts far from the epoch so nothing is near zero.
struct SimClock {
  Instant now = Instant(std::chrono::hours(24 * 365));
  void advance(std::chrono::nanoseconds by) { now += by; }
};

inline ItemInput paper(std::string id, std::string doi = {}, std::string pmcid = {}, std::string pmid = {},
                       std::string title = {}) {
  return ItemInput{std::move(id), std::move(title), std::move(doi), std::move(pmid), std::move(pmcid)};
}

inline SettingsInput settings_for(std::string day = "2025-03-01") {
  SettingsInput s;
  s.day = std::move(day);
  return s;
}

// Papers p1..pn with DOIs 10.1000/<i>.
inline std::vector<ItemInput> papers(int n) {
  std::vector<ItemInput> out;
  for (int i = 1; i <= n; ++i) out.push_back(paper("p" + std::to_string(i), "10.1000/" + std::to_string(i)));
  return out;
}

class Engine : public ::testing::Test {
 protected:
  std::shared_ptr<MemoryCountsStore> store = std::make_shared<MemoryCountsStore>();
  RetrievalHandle retrieval = new_retrieval(store);
  SimClock clock;

  json start(std::vector<ItemInput> items, SettingsInput settings = settings_for()) {
    auto planned = plan_retrieval(*retrieval, std::move(items), std::move(settings), clock.now, false);
    EXPECT_TRUE(planned) << (planned ? "" : planned.message());
    return planned ? *planned : json();
  }
  json status() {
    auto record = retrieval_status(*retrieval, clock.now);
    EXPECT_TRUE(record);
    return record ? *record : json();
  }
  json item(const std::string& id) {
    const json record_now = status();
    for (const auto& record : record_now["items"])
      if (record["id"] == id) return record;
    ADD_FAILURE() << "no item " << id;
    return json();
  }
};

}  // namespace app_lib::retrieval::testing
