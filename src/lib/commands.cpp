// The command table: each row names a command, says whether it runs at once or as a task,
// and reads its arguments in the order its body takes them (injected states first).
#include "lib/commands.hpp"

#include <array>
#include <vector>

#include "connector/connector_commands.hpp"
#include "downloads/downloads.hpp"
#include "dropped_files/dropped_files.hpp"
#include "lib/eula/eula.hpp"
#include "lib/sign_in_cache/sign_in_cache.hpp"
#include "lib/web_links/web_links.hpp"
#include "native_connection/native_connection_commands.hpp"
#include "vault/vault_commands.hpp"
#include "vault/watch_commands.hpp"

namespace app_lib {

namespace {

using commands::CommandCall;
using commands::CommandKind;
using commands::CommandRow;

void read_dropped_citation_file(CommandCall& call) {
  auto state = call.state<dropped_files::DroppedFiles>("state");
  if (!state) return call.reply_error(state.message());
  auto path = call.text("path");
  if (!path) return call.reply_error(path.message());
  auto bytes = dropped_files::read_dropped_citation_file(**state, *path);
  if (!bytes) return call.reply_error(bytes.message());
  call.reply_bytes(std::move(*bytes));
}

constexpr std::array kShellCommands = {
    CommandRow{"read_dropped_citation_file", CommandKind::AtOnce, &read_dropped_citation_file},
};

}  // namespace

std::span<const CommandRow> command_table() {
  static const std::vector<CommandRow> table = [] {
    std::vector<CommandRow> rows(kShellCommands.begin(), kShellCommands.end());
    for (auto room : {web_links_command_rows(), download_command_rows(), sign_in_cache_command_rows(),
                      eula_command_rows(), vault_command_rows(),
                      vault_watch_command_rows(), connector_command_rows(), native_connection_command_rows()})
      rows.insert(rows.end(), room.begin(), room.end());
    return rows;
  }();
  return table;
}

bool invoke_handler(frame::Invoke& invoke) {
  static const commands::Dispatcher dispatcher(command_table());
  return dispatcher.dispatch(invoke);
}

}  // namespace app_lib
