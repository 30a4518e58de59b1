// Each command reads the injected states and the page's arguments in the order of its row
// (app, retrieval, vault, then items and settings for the start), takes the monotonic clock
// once, and replies the status record or the message unchanged.
#include "retrieval/commands/retrieval_commands.hpp"

#include <array>
#include <chrono>
#include <string_view>

#include "frame/command_call.hpp"
#include "retrieval/commands/free_lookup_starter.hpp"
#include "retrieval/plan.hpp"
#include "retrieval/retrieval.hpp"
#include "vault/agreement.hpp"

namespace app_lib {

namespace {

using commands::CommandCall;
using commands::CommandKind;
using commands::CommandRow;
using retrieval::RetrievalHandle;

// The shared Retrieval as the frame injects it; missing when the connector did not start,
// which the dispatcher's own message says.
Result<RetrievalHandle> injected_retrieval(const CommandCall& call) {
  auto state = call.state<RetrievalHandle>("retrieval");
  if (!state) return state.error();
  auto lock = (*state)->lock();
  if (!lock) return lock.error();
  return **lock;
}

Result<vault::VaultHandle> injected_vault(const CommandCall& call) {
  auto state = call.state<vault::VaultHandle>("vault");
  if (!state) return state.error();
  auto lock = (*state)->lock();
  if (!lock) return lock.error();
  return **lock;
}

std::string_view payload_text(const CommandCall& call) {
  const auto& body = call.request().body;
  return {reinterpret_cast<const char*>(body.data()), body.size()};
}

// A record argument read by its reader, then refused when one of its fields came twice.
template <class T>
Result<T> record_once(const CommandCall& call, std::string_view key, commands::RecordReader<T> reader) {
  auto read = call.record<T>(key, reader);
  if (!read) return read;
  if (auto repeated = retrieval::repeated_field(payload_text(call), key))
    return make_error(commands::invalid_args_message(key, call.name(), *repeated));
  return read;
}

void reply(CommandCall& call, const Result<nlohmann::json>& record) {
  if (!record) return call.reply_error(record.message());
  call.reply_json(record.value());
}

retrieval::Instant now() { return std::chrono::steady_clock::now(); }

void retrieval_start(CommandCall& call) {
  auto shared = injected_retrieval(call);
  if (!shared) return call.reply_error(shared.message());
  auto vault = injected_vault(call);
  if (!vault) return call.reply_error(vault.message());
  auto items = record_once<std::vector<retrieval::ItemInput>>(call, "items", &retrieval::read_item_inputs);
  if (!items) return call.reply_error(items.message());
  auto settings = record_once<retrieval::SettingsInput>(call, "settings", &retrieval::read_settings_input);
  if (!settings) return call.reply_error(settings.message());
  if (auto accepted = vault::require_agreement(**vault); !accepted) return call.reply_error(accepted.message());
  retrieval::FreeLookupStarterHandle starter;
  if (auto managed = call.app().state<retrieval::FreeLookupStarterHandle>())
    if (auto lock = managed->lock()) starter = **lock;
  auto record = retrieval::plan_retrieval(**shared, std::move(items).value(), std::move(settings).value(), now(),
                                          /*free_lookup=*/starter != nullptr);
  if (!record || !starter) return reply(call, record);
  auto work = retrieval::free_lookup_work(**shared);
  if (!work) return call.reply_error(work.message());
  starter->start(call.app(), *shared, *vault, std::move(work).value());
  reply(call, record);
}

template <Result<nlohmann::json> (*Control)(retrieval::Retrieval&, retrieval::Instant)>
void control(CommandCall& call) {
  auto shared = injected_retrieval(call);
  if (!shared) return call.reply_error(shared.message());
  reply(call, Control(**shared, now()));
}

constexpr std::array kRows = {
    CommandRow{"retrieval_start", CommandKind::AtOnce, &retrieval_start},
    CommandRow{"retrieval_stop", CommandKind::AtOnce, &control<&retrieval::stop_retrieval>},
    CommandRow{"retrieval_pause", CommandKind::AtOnce, &control<&retrieval::retrieval_pause>},
    CommandRow{"retrieval_continue", CommandKind::AtOnce, &control<&retrieval::retrieval_continue>},
    CommandRow{"retrieval_status", CommandKind::AtOnce, &control<&retrieval::retrieval_status>},
};

}  // namespace

std::span<const CommandRow> retrieval_command_rows() { return kRows; }

}  // namespace app_lib
