// The SQLite owner: connection, statements and the library's wording of their failures.
#include "vault/sqlite.hpp"

#include "vault/errors.hpp"
#include "vault/text.hpp"

namespace app_lib::vault::sql {

namespace {

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_NULL: return "Null";
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    // SQLite has five storage classes, so whatever reaches the default is a blob.
    default: return "Blob";
  }
}

}  // namespace

// sqlite3_errmsg describes the latest call on the connection, so take the text before making
// another call there. Without a connection the code alone speaks: 14 gives "Error code 14: unable
// to open database file".
std::string error_text(sqlite3* db, int code) {
  if (db != nullptr) {
    const char* message = sqlite3_errmsg(db);
    if (message != nullptr && *message != '\0') return message;
  }
  return "Error code " + std::to_string(code) + ": " + sqlite3_errstr(code);
}

Result<Connection> Connection::open(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  // SQLite usually hands back a handle even when opening fails. Owning it before the check closes
  // it on the error path, after error_text has read its message.
  Connection connection(db);
  if (rc != SQLITE_OK) return make_error(error_text(db, rc));
  // Later failures carry extended codes, so comparing one with a primary code such as SQLITE_BUSY
  // needs its low byte.
  sqlite3_extended_result_codes(db, 1);
  return connection;
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    // Closing null does nothing, so an empty or moved-from target needs no check.
    sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

// With statements still unfinalized, sqlite3_close_v2 defers the real close until the last of them
// is finalized.
Connection::~Connection() { sqlite3_close_v2(db_); }

Result<void> Connection::execute_batch(const char* sql) {
  char* message = nullptr;
  // Execution stops at the first failing statement. Those before it keep their effect unless the
  // batch runs inside a transaction.
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return {};
  std::string text = message != nullptr && *message != '\0' ? std::string(message) : error_text(db_, rc);
  // The message is SQLite's allocation, so it is freed here, once its text has been copied.
  sqlite3_free(message);
  return make_error(std::move(text));
}

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // The length is passed, so the view needs no terminator. Only the first statement is compiled:
  // the null tail argument means that any SQL after it goes unnoticed.
  const int rc = sqlite3_prepare_v2(db_, sql.data(), int(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return make_error(error_text(db_, rc));
  }
  return Statement(db_, stmt);
}

Result<void> Connection::set_busy_timeout(int milliseconds) {
  const int rc = sqlite3_busy_timeout(db_, milliseconds);
  if (rc != SQLITE_OK) return make_error(error_text(db_, rc));
  return {};
}

Result<void> Statement::bind(int index, std::string_view text) {
  // An empty view may carry no pointer at all, which SQLite would store as NULL, not as text.
  const char* data = text.data() != nullptr ? text.data() : "";
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may be gone before the
  // statement is stepped.
  const int rc = sqlite3_bind_text64(stmt_, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) return make_error(error_text(db_, rc));
  return {};
}

Result<void> Statement::bind(int index, std::int64_t value) {
  const int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) return make_error(error_text(db_, rc));
  return {};
}

Result<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return make_error(error_text(db_, rc));
}

Result<void> Statement::run() {
  while (true) {
    auto stepped = step();
    if (!stepped) return stepped.error();
    if (!*stepped) return {};
  }
}

Result<void> Statement::row() {
  auto stepped = step();
  if (!stepped) return stepped.error();
  // has_collections_column compares against this same constant to tell an absent row from a real
  // failure. Further rows are not looked for.
  if (!*stepped) return make_error(kNoRows);
  return {};
}

Error Statement::column_type_error(int column, int type) const {
  const char* name = sqlite3_column_name(stmt_, column);
  return make_error(std::string("Invalid column type ") + storage_class_name(type) +
                    " at index: " + std::to_string(column) + ", name: " + (name != nullptr ? name : ""));
}

Result<std::string_view> Statement::text_view(int column) const {
  // The type is read before the value because sqlite3_column_text would convert other classes
  // silently: an integer 5 would come back as "5" instead of being refused.
  const int type = sqlite3_column_type(stmt_, column);
  if (type != SQLITE_TEXT) return column_type_error(column, type);
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // The byte count is asked for after the text pointer, the order SQLite advises, and keeps text
  // with embedded zero bytes whole.
  const std::string_view text(data != nullptr ? data : "", std::size_t(sqlite3_column_bytes(stmt_, column)));
  if (auto bad = utf8_error(text))
    return make_error("Conversion error from type Text at index: " + std::to_string(column) + ", " + *bad);
  return text;
}

Result<std::string> Statement::text(int column) const {
  auto view = text_view(column);
  if (!view) return view.error();
  return std::string(*view);
}

Result<std::int64_t> Statement::integer(int column) const {
  const int type = sqlite3_column_type(stmt_, column);
  if (type != SQLITE_INTEGER) return column_type_error(column, type);
  return std::int64_t(sqlite3_column_int64(stmt_, column));
}

Result<bool> Statement::boolean(int column) const {
  auto value = integer(column);
  if (!value) return value.error();
  return *value != 0;
}

Result<std::vector<std::string>> query_texts(Connection& db, std::string_view sql) {
  auto statement = db.prepare(sql);
  if (!statement) return statement.error();
  std::vector<std::string> out;
  while (true) {
    auto stepped = statement->step();
    // A failure part way drops the rows already collected, so callers never get a partial list.
    if (!stepped) return stepped.error();
    if (!*stepped) return out;
    // The copying read is needed here, since the next step invalidates a view.
    auto value = statement->text(0);
    if (!value) return value.error();
    out.push_back(std::move(*value));
  }
}

}  // namespace app_lib::vault::sql
