#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/Value.h"

namespace kit {

// One connection to an SQLite 3 database file. Opening read-only never creates a file, and a
// file that is not a database opens but fails its first statement, so callers that must know
// whether a file is usable ask `hasTable` (or `isDatabaseWithTable`). Not thread-safe: one
// thread at a time per connection.
class SQLiteDatabase {
 public:
  // A missing file, one that cannot be opened, and anything but a regular file (a folder, a
  // pipe, which SQLite's open would wait on for a writer for ever, a device) give null.
  static std::unique_ptr<SQLiteDatabase> openReadOnly(const std::string& path);

  ~SQLiteDatabase();
  SQLiteDatabase(const SQLiteDatabase&) = delete;
  SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

  // Whether the schema holds a table of that name; false also when the file is not a database.
  bool hasTable(const std::string& name);

  // The rows of a statement, each a dictionary from column name to value (integer, real, text,
  // data or null); nullopt when the statement fails.
  std::optional<std::vector<Value::Dictionary>> query(const std::string& sql);

  const std::string& lastError() const { return lastError_; }

  // Whether the file at `path` opens as an SQLite database that has the table.
  static bool isDatabaseWithTable(const std::string& path, const std::string& table);

 private:
  struct Handle;
  explicit SQLiteDatabase(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
  std::string lastError_;
};

}  // namespace kit
