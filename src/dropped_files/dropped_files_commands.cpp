// read_dropped_citation_file: the page reads back a citation file of the latest drop.
#include <array>

#include "dropped_files/dropped_files.hpp"
#include "frame/command_call.hpp"

namespace app_lib {

namespace {

using commands::CommandCall;
using commands::CommandKind;
using commands::CommandRow;

// Every failed step sends its error as the reply and ends the command there, so one call gets one
// reply. The state is looked up before the argument, so a missing state is what gets reported when
// both are missing.
void read_dropped_citation_file(CommandCall& call) {
  auto state = call.state<dropped_files::DroppedFiles>("state");
  if (!state) return call.reply_error(state.message());
  auto path = call.text("path");
  if (!path) return call.reply_error(path.message());
  auto bytes = dropped_files::read_dropped_citation_file(**state, *path);
  if (!bytes) return call.reply_error(bytes.message());
  call.reply_bytes(std::move(*bytes));
}

constexpr std::array kRows = {
    CommandRow{"read_dropped_citation_file", CommandKind::AtOnce, &read_dropped_citation_file},
};

}  // namespace

// The span views kRows, whose static storage keeps it valid for the whole run.
std::span<const commands::CommandRow> dropped_files_command_rows() { return kRows; }

}  // namespace app_lib
