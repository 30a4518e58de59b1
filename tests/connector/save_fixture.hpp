// A connector context over a real vault in a temporary folder, for calling the saving
// endpoints directly: a notifier that counts what it is told and a save-session table on a
// clock the test moves by hand.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "connector/connector_context.hpp"
#include "connector/save_endpoints.hpp"
#include "connector/save_sessions.hpp"
#include "vault/records.hpp"
#include "vault/settings.hpp"
#include "vault/text.hpp"
#include "vault/vault.hpp"
#include "vault/vault_fixture.hpp"

namespace app_lib::testing {

struct HandCranked {
  std::shared_ptr<connector::SessionClock::time_point> now =
      std::make_shared<connector::SessionClock::time_point>(std::chrono::hours(1'000));
  connector::SaveSessionTable::Clock clock() const {
    return [now = now] { return *now; };
  }
  void advance(std::chrono::seconds by) const { *now += by; }
};

// What a reply says: its status and its body read as JSON (null when it is no JSON).
struct Answer {
  int status = 0;
  nlohmann::json body;
  std::string text;
};

inline Answer answer(const connector::ConnectorReply& reply) {
  Answer a;
  a.status = reply.status;
  a.text.assign(reply.body.begin(), reply.body.end());
  a.body = nlohmann::json::parse(a.text, nullptr, false);
  return a;
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

class ConnectorVault : public VaultFolder {
 protected:
  void SetUp() override {
    VaultFolder::SetUp();
    context_.vault = open();
    context_.sessions = connector::new_save_session_table(clock_.clock());
    context_.notify = [this](vault::ImportSummary summary) {
      std::lock_guard lock(notified_mutex_);
      notified_.push_back(std::move(summary));
    };
  }

  // A namespaced id as the pipeline hands it on: 64 hexadecimal digits per browser and id.
  static std::string session_of(std::string_view browser, std::string_view id) {
    const std::string text = std::string(browser) + ":" + std::string(id);
    return vault::sha256_hex({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  }

  Answer items(const nlohmann::json& body) { return answer(connector::save_items(context_, bytes_of(body.dump()))); }
  Answer update(const nlohmann::json& body) {
    return answer(connector::update_session(context_, bytes_of(body.dump())));
  }

  std::vector<vault::ImportSummary> notified() {
    std::lock_guard lock(notified_mutex_);
    return notified_;
  }
  std::vector<std::uint64_t> added_counts() {
    std::vector<std::uint64_t> counts;
    for (const auto& s : notified()) counts.push_back(s.added);
    return counts;
  }

  // A collection made directly in the database, as the Library page would have made it.
  std::string make_collection(const std::string& name) {
    const std::string id = vault::new_uuid();
    on_vault(*context_.vault, "INSERT INTO collections(id,name) VALUES('" + id + "','" + name + "')");
    return id;
  }
  std::vector<std::string> members(const std::string& collection_id) {
    std::vector<std::string> ids;
    for (auto& row : on_vault(*context_.vault, "SELECT item_id FROM collection_items WHERE collection_id='" +
                                                   collection_id + "' ORDER BY item_id"))
      ids.push_back(row[0]);
    return ids;
  }
  std::size_t item_count() { return std::stoul(on_vault(*context_.vault, "SELECT count(*) FROM items")[0][0]); }

  // The session's pairs as the table holds them.
  std::map<std::string, std::string> session_items(const std::string& session_id) {
    auto locked = context_.sessions->lock();
    if (!locked) return {};
    const connector::SessionMap& sessions = **locked;
    auto found = sessions.find(session_id);
    return found == sessions.end() ? std::map<std::string, std::string>{} : found->second.items;
  }
  bool session_exists(const std::string& session_id) {
    auto locked = context_.sessions->lock();
    return locked && (**locked).count(session_id) == 1;
  }

  HandCranked clock_;
  connector::ConnectorContext context_;
  std::mutex notified_mutex_;
  std::vector<vault::ImportSummary> notified_;
};

}  // namespace app_lib::testing
