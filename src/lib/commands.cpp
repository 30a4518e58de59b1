// The command table: each row names a command, says whether it runs at once or as a task,
// and reads its arguments in the order its body takes them (injected states first).
#include "lib/commands.hpp"

#include <vector>

#include "connector/connector_commands.hpp"
#include "downloads/downloads.hpp"
#include "dropped_files/dropped_files.hpp"
#include "lib/eula/eula.hpp"
#include "lib/sign_in_cache/sign_in_cache.hpp"
#include "lib/web_links/web_links.hpp"
#include "lib/window_close/window_close.hpp"
#include "native_connection/native_connection_commands.hpp"
#include "retrieval/commands/retrieval_commands.hpp"
#include "updates/update_commands.hpp"
#include "vault/commands/vault_commands.hpp"
#include "vault/commands/watch_commands.hpp"

namespace app_lib {

using commands::CommandRow;

std::span<const CommandRow> command_table() {
  static const std::vector<CommandRow> table = [] {
    std::vector<CommandRow> rows;
    for (auto room : {dropped_files_command_rows(), web_links_command_rows(), window_close_command_rows(),
                      download_command_rows(), sign_in_cache_command_rows(), eula_command_rows(), vault_command_rows(),
                      vault_watch_command_rows(), retrieval_command_rows(), connector_command_rows(),
                      native_connection_command_rows(), updates::update_command_rows()})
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
