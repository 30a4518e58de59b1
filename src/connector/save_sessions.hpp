// The save sessions of the browser extension: in memory only, behind their own lock.
#pragma once

#include <memory>

namespace app_lib::connector {

class SaveSessionTable {
 public:
  virtual ~SaveSessionTable() = default;
};

// Empty, with a random per-process hash seed.
std::shared_ptr<SaveSessionTable> new_save_session_table();

}  // namespace app_lib::connector
