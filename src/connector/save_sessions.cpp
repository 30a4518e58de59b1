#include "connector/save_sessions.hpp"

namespace app_lib::connector {

std::shared_ptr<SaveSessionTable> new_save_session_table() { return std::make_shared<SaveSessionTable>(); }

}  // namespace app_lib::connector
