// A running frame (headless back end) with the library's commands and the agreement command,
// a vault of its own in a temporary folder, and small makers of references, PDF items and
// collections written straight into that vault.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "frame/headless/headless_backend.hpp"
#include "lib/eula/eula.hpp"
#include "support/headless_app.hpp"
#include "vault/commands/vault_commands.hpp"
#include "vault/pdf_store.hpp"
#include "vault/text.hpp"
#include "vault_fixture.hpp"

namespace app_lib::testing {

using frame::InvokeResponse;
using Json = nlohmann::json;

class LibraryApp : public VaultFolder {
 protected:
  // The commands the frame answers besides the agreement's: the library's unless a fixture
  // built on this one says otherwise.
  virtual std::span<const commands::CommandRow> command_rows() const { return vault_command_rows(); }
  // States and the like a fixture adds to the frame before it starts.
  virtual void prepare(frame::Builder&) {}

  void SetUp() override {
    VaultFolder::SetUp();
    frame::Builder builder;
    prepare(builder);
    auto rows = std::make_shared<const commands::Dispatcher>(command_rows());
    auto eula_rows = std::make_shared<const commands::Dispatcher>(eula_command_rows());
    builder.invoke_handler(
        [rows, eula_rows](frame::Invoke& call) { return rows->dispatch(call) || eula_rows->dispatch(call); });
    vault_ = open();
    app_.emplace(std::move(builder), test_context(), [v = vault_](frame::App& app) -> Result<void> {
      app.manage(v);
      return {};
    });
    ASSERT_TRUE(app_->started());
  }
  void TearDown() override {
    app_.reset();
    vault_.reset();
    VaultFolder::TearDown();
  }

 public:
  // Public, so that tables of cases can arrange their faults through the fixture.
  using VaultFolder::files;
  using VaultFolder::write_file;

  void accept_agreement() {
    ASSERT_EQ(call("eula_accept", {{"version", vault::kAgreementVersion}}).kind, InvokeResponse::Kind::Json);
  }
  InvokeResponse call(const std::string& name, const Json& args = Json::object()) {
    return frame::headless::invoke(app_->app(), "main", name, args.dump()).get();
  }
  // The reply of a call that must succeed, as JSON.
  Json ok_call(const std::string& name, const Json& args) {
    const InvokeResponse reply = call(name, args);
    EXPECT_EQ(reply.kind, InvokeResponse::Kind::Json) << name << ": " << reply.text;
    return reply.kind == InvokeResponse::Kind::Json ? Json::parse(reply.text) : Json();
  }
  // The message of a call that must fail.
  std::string error_of(const std::string& name, const Json& args) {
    const InvokeResponse reply = call(name, args);
    EXPECT_EQ(reply.kind, InvokeResponse::Kind::Error) << name << " replied " << reply.text;
    return reply.text;
  }

  // The main window's page listens to "vault-changed" from here on.
  void listen_for_changes() {
    ASSERT_EQ(call("plugin:event|listen", {{"event", "vault-changed"}}).kind, InvokeResponse::Kind::Json);
  }
  // Events delivered to the page so far. An event emitted before a reply was queued for the
  // main thread before it, so one pass of the main queue delivers it.
  std::vector<std::string> changes_seen() {
    app_->on_main([] { return 0; });
    std::vector<std::string> events;
    for (const auto& w : app_->recorder().windows())
      if (w.label == "main")
        for (const auto& script : w.scripts)
          if (script.find("\"vault-changed\"") != std::string::npos) events.push_back(script);
    return events;
  }

  std::string one(const std::string& sql) {
    const Rows rows = on_vault(*vault_, sql);
    return rows.empty() || rows[0].empty() ? "<no row>" : rows[0][0];
  }
  void exec(const std::string& sql) {
    auto lock = vault_->lock();
    ASSERT_TRUE(lock) << lock.message();
    auto done = (*lock)->execute_batch(sql.c_str());
    ASSERT_TRUE(done) << sql << ": " << done.message();
  }

  // A reference without a PDF; the other fields empty unless set afterwards.
  std::string add_reference(const std::string& title) {
    const std::string id = vault::new_uuid();
    auto lock = vault_->lock();
    EXPECT_TRUE(lock);
    EXPECT_TRUE((*lock)->execute("INSERT INTO items(id,title,filename,size,hash) VALUES(?,?,'',0,?)", id, title,
                                 "manual:" + id));
    return id;
  }
  // A PDF item made by the store itself, its file in files/<id>.pdf.
  std::string add_pdf_item(const std::string& title, std::size_t size = 400) {
    auto stored = vault::store_pdf_bytes(*vault_, pdf_bytes(size, title), title, "", title + ".pdf");
    EXPECT_TRUE(stored) << (stored ? "" : stored.message());
    return stored ? stored->id : "";
  }
  std::string add_collection(const std::string& name) {
    const Json id = ok_call("vault_save_collection", {{"id", nullptr}, {"name", name}});
    return id.is_string() ? id.get<std::string>() : "";
  }
  void file_in(const std::string& collection, const std::string& item) {
    exec("INSERT INTO collection_items VALUES('" + collection + "','" + item + "')");
  }
  void link_to_review(const std::string& item, const std::string& job, const std::string& title = "Review") {
    exec("INSERT INTO review_links VALUES('" + item + "','idp|user','" + job + "','" + title + "')");
  }
  fs::path stored(const std::string& id) { return files() / (id + ".pdf"); }
  std::string sha_of_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return vault::sha256_hex(bytes);
  }

  vault::VaultHandle vault_;
  std::optional<HeadlessApp> app_;
};

}  // namespace app_lib::testing
