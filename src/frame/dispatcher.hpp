// Command dispatch: exact name matching against a table of commands, each run at once on the
// thread that delivered the call or as one task of the runtime. A command's body reads its
// own arguments from the call, in order, and answers through it.
#pragma once

#include <span>
#include <string_view>

#include "frame/command_call.hpp"

namespace app_lib::commands {

enum class CommandKind { AtOnce, Task };

struct CommandRow {
  std::string_view name;
  CommandKind kind;
  // Reads the arguments (the first refusal is the reply), runs the body and answers.
  void (*run)(CommandCall& call);
};

class Dispatcher {
 public:
  // The table lives as long as the dispatcher; names must be unique.
  explicit Dispatcher(std::span<const CommandRow> table);

  // The command of exactly that name, or nullptr. Names outside the table's range of
  // lengths are refused without any comparison.
  const CommandRow* find(std::string_view name) const;

  // False (and nothing sent) when no command has the name; otherwise the call is answered
  // now or by its task.
  bool dispatch(frame::Invoke& invoke) const;

 private:
  std::span<const CommandRow> table_;
  std::size_t shortest_ = 0, longest_ = 0;
};

}  // namespace app_lib::commands
