/*
 * Wraps one SQLite connection: openReadOnly makes it, hasTable and query each compile, step and
 * finalize their own statement on it, and destroying the object closes it. No statement outlives
 * the method that made it. Both methods put SQLite's message in lastError_ when they fail, and a
 * later success leaves that text there, so it means something only right after a failure.
 */
#include "kit/services/SQLiteDatabase.h"

#include <sqlite3.h>

#include "kit/core/FileManager.h"

namespace kit {

struct SQLiteDatabase::Handle {
  sqlite3* db = nullptr;
  ~Handle() {
    if (db) sqlite3_close_v2(db);
  }
};

SQLiteDatabase::SQLiteDatabase(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
// Defaulted here because unique_ptr can delete a Handle only where the struct is complete.
SQLiteDatabase::~SQLiteDatabase() = default;

std::unique_ptr<SQLiteDatabase> SQLiteDatabase::openReadOnly(const std::string& path) {
  // Only a regular file has a size (not a folder, a pipe or a device, links followed).
  if (path.empty() || !FileManager::sizeOfItem(path)) return nullptr;
  auto handle = std::make_unique<Handle>();
  // SQLite can hand back a connection even when the open fails; Handle already owns it, so the
  // early return closes it. NOMUTEX drops SQLite's own locking of the connection, hence one thread
  // at a time.
  if (sqlite3_open_v2(path.c_str(), &handle->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK)
    return nullptr;
  return std::unique_ptr<SQLiteDatabase>(new SQLiteDatabase(std::move(handle)));
}

bool SQLiteDatabase::hasTable(const std::string& name) {
  sqlite3_stmt* stmt = nullptr;
  const char* sql = "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1";
  if (sqlite3_prepare_v2(handle_->db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    lastError_ = sqlite3_errmsg(handle_->db);
    return false;
  }
  // Binding keeps quotes in the name from changing the SQL. The comparison is case-sensitive:
  // "Videos" does not match a table "videos".
  sqlite3_bind_text(stmt, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  int rc = sqlite3_step(stmt);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) lastError_ = sqlite3_errmsg(handle_->db);
  sqlite3_finalize(stmt);
  return rc == SQLITE_ROW;
}

std::optional<std::vector<Value::Dictionary>> SQLiteDatabase::query(const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(handle_->db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) !=
      SQLITE_OK) {
    lastError_ = sqlite3_errmsg(handle_->db);
    return std::nullopt;
  }
  std::vector<Value::Dictionary> rows;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    Value::Dictionary row;
    int columns = sqlite3_column_count(stmt);
    for (int i = 0; i < columns; ++i) {
      const char* name = sqlite3_column_name(stmt, i);
      Value value;
      switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
          value = Value(static_cast<int64_t>(sqlite3_column_int64(stmt, i)));
          break;
        case SQLITE_FLOAT:
          value = Value(sqlite3_column_double(stmt, i));
          break;
        case SQLITE_TEXT:
          value = Value(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                    static_cast<size_t>(sqlite3_column_bytes(stmt, i))));
          break;
        case SQLITE_BLOB: {
          auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, i));
          value = Value::data(Value::Bytes(bytes, bytes + sqlite3_column_bytes(stmt, i)));
          break;
        }
        // SQL NULL leaves the default-constructed value, so the column still gets its key.
        default:
          break;
      }
      // Columns of the same name share a key and the last wins: "SELECT 1 AS a, 2 AS a" gives one
      // entry, 2.
      row[name ? name : ""] = std::move(value);
    }
    rows.push_back(std::move(row));
  }
  bool ok = rc == SQLITE_DONE;
  // Read before the finalize below, which may replace the connection's message. Rows gathered
  // before a failing step are dropped.
  if (!ok) lastError_ = sqlite3_errmsg(handle_->db);
  sqlite3_finalize(stmt);
  if (!ok) return std::nullopt;
  return rows;
}

bool SQLiteDatabase::isDatabaseWithTable(const std::string& path, const std::string& table) {
  auto db = openReadOnly(path);
  return db && db->hasTable(table);
}

}  // namespace kit
