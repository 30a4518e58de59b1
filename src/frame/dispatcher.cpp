#include "frame/dispatcher.hpp"

#include <exception>

#include "frame/runtime.hpp"

namespace app_lib::commands {

namespace {

// A body that throws still answers: its message, or a plain text when it has none.
void run_guarded(const CommandRow& row, CommandCall& call) {
  try {
    row.run(call);
  } catch (const std::exception& e) { call.reply_error(e.what()); } catch (...) {
    call.reply_error("command " + std::string(row.name) + " failed");
  }
}

}  // namespace

Dispatcher::Dispatcher(std::span<const CommandRow> table) : table_(table) {
  for (const CommandRow& row : table_) {
    if (shortest_ == 0 || row.name.size() < shortest_) shortest_ = row.name.size();
    if (row.name.size() > longest_) longest_ = row.name.size();
  }
}

const CommandRow* Dispatcher::find(std::string_view name) const {
  if (name.size() < shortest_ || name.size() > longest_) return nullptr;
  for (const CommandRow& row : table_)
    if (row.name.size() == name.size() && row.name == name) return &row;
  return nullptr;
}

bool Dispatcher::dispatch(frame::Invoke& invoke) const {
  const CommandRow* row = find(invoke.request.command);
  if (row == nullptr) return false;
  if (row->kind == CommandKind::AtOnce) {
    CommandCall call(std::move(invoke), row->name);
    run_guarded(*row, call);
    return true;
  }
  // The whole call moves into its task; the page's call stays open until the task answers.
  auto call = std::make_shared<CommandCall>(std::move(invoke), row->name);
  call->app().runtime().spawn([row, call] { run_guarded(*row, *call); });
  return true;
}

}  // namespace app_lib::commands
