#include "lib/dispatcher.hpp"

#include <exception>

#include "frame/runtime.hpp"

namespace app_lib::commands {

namespace {

// A body that throws still answers: its message, or a plain text when it has none.
void run_guarded(const CommandSpec& spec, CommandCall& call) {
  try {
    spec.run(call);
  } catch (const std::exception& e) {
    call.reply_error(e.what());
  } catch (...) {
    call.reply_error("command " + std::string(spec.name) + " failed");
  }
}

}  // namespace

Dispatcher::Dispatcher(std::span<const CommandSpec> table) : table_(table) {
  for (const CommandSpec& spec : table_) {
    if (shortest_ == 0 || spec.name.size() < shortest_) shortest_ = spec.name.size();
    if (spec.name.size() > longest_) longest_ = spec.name.size();
  }
}

const CommandSpec* Dispatcher::find(std::string_view name) const {
  if (name.size() < shortest_ || name.size() > longest_) return nullptr;
  for (const CommandSpec& spec : table_)
    if (spec.name.size() == name.size() && spec.name == name) return &spec;
  return nullptr;
}

bool Dispatcher::dispatch(frame::Invoke& invoke) const {
  const CommandSpec* spec = find(invoke.request.command);
  if (spec == nullptr) return false;
  if (spec->kind == CommandKind::AtOnce) {
    CommandCall call(std::move(invoke), spec->name);
    run_guarded(*spec, call);
    return true;
  }
  // The whole call moves into its task; the page's call stays open until the task answers.
  auto call = std::make_shared<CommandCall>(std::move(invoke), spec->name);
  call->app().runtime().spawn([spec, call] { run_guarded(*spec, *call); });
  return true;
}

}  // namespace app_lib::commands
