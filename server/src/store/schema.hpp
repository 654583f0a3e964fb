#pragma once
// The tables the REST API serves: their columns, types, keys and defaults,
// and the SQLite definitions that hold them.
#include <string>
#include <vector>

namespace velliq::store {

enum class ColumnKind { uuid, text, timestamptz, int4, boolean, jsonb };

/// PostgreSQL type name of a kind ("uuid", "text", "timestamptz", "int4", "bool", "jsonb").
const char* type_name(ColumnKind kind);

enum class DefaultKind { none, owner, now, true_value };

struct Column {
  std::string name;
  ColumnKind kind;
  bool not_null = false;
  DefaultKind default_kind = DefaultKind::none;
};

struct UniqueKey {
  std::string constraint;           // e.g. encrypted_entries_pkey
  std::vector<std::string> columns; // in key order
};

struct Table {
  std::string name;
  std::vector<Column> columns;        // as served, in table order
  std::vector<UniqueKey> unique_keys; // the first is the primary key
  std::string owner_column = "user_id";

  /// The column named `name`, or nullptr when the table has none.
  const Column* find(const std::string& name) const;
  const UniqueKey& primary_key() const { return unique_keys.front(); }
};

/// The tables as served; with `legacy_entries_layout`, encrypted_entries
/// lacks entry_type, deleted_at, icon and pinned_at.
class Catalog {
public:
  explicit Catalog(bool legacy_entries_layout);
  /// The table named `name`, or nullptr.
  const Table* find(const std::string& name) const;
  const std::vector<Table>& tables() const { return tables_; }

private:
  std::vector<Table> tables_;
};

/// SQLite statements creating every table (full layout) and the auth tables;
/// safe to run at every start.
std::string schema_sql();

} // namespace velliq::store
