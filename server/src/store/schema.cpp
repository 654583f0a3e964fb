/*
 * Describes the five data tables the REST layer serves as a Catalog of Table records, each giving
 * its columns' kinds, nullability and defaults and its unique keys. It also provides the SQLite
 * DDL that stores those tables together with the auth tables. For the legacy layout the catalog
 * hides four encrypted_entries columns, while the DDL always creates them, so stored rows keep one
 * shape whichever layout is served. Lookups are linear scans by exact name and return pointers
 * into vectors the Catalog owns, valid while it lives.
 */
#include "store/schema.hpp"

namespace velliq::store {

const char* type_name(ColumnKind kind) {
  // Every kind has a case; a value outside the enum falls through the switch and is named text.
  switch (kind) {
  case ColumnKind::uuid: return "uuid";
  case ColumnKind::text: return "text";
  case ColumnKind::timestamptz: return "timestamptz";
  case ColumnKind::int4: return "int4";
  case ColumnKind::boolean: return "bool";
  case ColumnKind::jsonb: return "jsonb";
  }
  return "text";
}

const Column* Table::find(const std::string& column) const {
  // Matching is exact and case-sensitive, and the first match wins.
  for (const auto& c : columns)
    if (c.name == column) return &c;
  return nullptr;
}

Catalog::Catalog(bool legacy) {
  using K = ColumnKind;
  using D = DefaultKind;
  // Each table takes this user_id column, NOT NULL and filled from the caller by default, matching
  // the default owner_column of Table.
  const Column owner{"user_id", K::uuid, true, D::owner};

  // The primary key is user_id alone, so a user has at most one verification row.
  tables_.push_back(Table{"key_verification",
                          {owner,
                           {"encrypted_blob", K::text, true},
                           {"nonce", K::text, true},
                           {"kdf_algo", K::text},
                           {"kdf_salt", K::text},
                           {"kdf_params", K::jsonb},
                           {"kdf_iters", K::int4},
                           {"created_at", K::timestamptz, true, D::now}},
                          {{"key_verification_pkey", {"user_id"}}}});

  // The column order here is the served order. The primary key is id alone, so ids are unique
  // across all users, not per user.
  Table entries{"encrypted_entries",
                {{"id", K::uuid, true},
                 owner,
                 {"date", K::timestamptz},
                 {"entry_type", K::text},
                 {"encrypted_blob", K::text, true},
                 {"nonce", K::text, true},
                 {"created_at", K::timestamptz, true, D::now},
                 {"updated_at", K::timestamptz, true, D::now},
                 {"deleted_at", K::timestamptz},
                 {"icon", K::text},
                 {"pinned_at", K::timestamptz}},
                {{"encrypted_entries_pkey", {"id"}}}};
  if (legacy) {
    // Removing by name keeps the remaining columns in their order; id, user_id and the primary key
    // are untouched.
    std::erase_if(entries.columns, [](const Column& c) {
      return c.name == "entry_type" || c.name == "deleted_at" || c.name == "icon" || c.name == "pinned_at";
    });
  }
  tables_.push_back(std::move(entries));

  // The key is user_id plus key, so there is one row per user per setting.
  tables_.push_back(
      Table{"app_settings",
            {owner, {"key", K::text, true}, {"value", K::text}, {"updated_at", K::timestamptz, true, D::now}},
            {{"app_settings_pkey", {"user_id", "key"}}}});

  // A tag is identified per user by its parent path and name; position is NOT NULL with no
  // default, so writes must supply it.
  tables_.push_back(Table{"tag_order",
                          {owner,
                           {"parent_path", K::text, true},
                           {"name", K::text, true},
                           {"position", K::int4, true},
                           {"updated_at", K::timestamptz, true, D::now}},
                          {{"tag_order_pkey", {"user_id", "parent_path", "name"}}}});

  // Both flags are NOT NULL with a true default, so a row written without them gets true.
  tables_.push_back(Table{"user_preferences",
                          {owner,
                           {"journal_enabled", K::boolean, true, D::true_value},
                           {"notes_enabled", K::boolean, true, D::true_value},
                           {"updated_at", K::timestamptz, true, D::now}},
                          {{"user_preferences_pkey", {"user_id"}}}});
}

const Table* Catalog::find(const std::string& name) const {
  // Only the five tables built above are searched; the auth_ tables created by schema_sql are
  // never found here.
  for (const auto& t : tables_)
    if (t.name == name) return &t;
  return nullptr;
}

// IF NOT EXISTS makes a re-run a no-op for existing tables, and an existing table is never altered
// to gain columns. The index on ts_us(updated_at) needs ts_us registered on the connection first.
// Text timestamps order by instant only through ts_us. Booleans are stored as INTEGER; uuid and
// jsonb values are stored as TEXT.
std::string schema_sql() {
  // Values are kept as clients sent them (text, timestamps included); the
  // server checks types before writing. Timestamps compare through ts_us().
  return R"SQL(
CREATE TABLE IF NOT EXISTS key_verification (
  user_id TEXT PRIMARY KEY NOT NULL, encrypted_blob TEXT NOT NULL, nonce TEXT NOT NULL,
  kdf_algo TEXT, kdf_salt TEXT, kdf_params TEXT, kdf_iters INTEGER, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS encrypted_entries (
  id TEXT PRIMARY KEY NOT NULL, user_id TEXT NOT NULL, date TEXT, entry_type TEXT,
  encrypted_blob TEXT NOT NULL, nonce TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL,
  deleted_at TEXT, icon TEXT, pinned_at TEXT);
CREATE INDEX IF NOT EXISTS encrypted_entries_user_updated ON encrypted_entries (user_id, ts_us(updated_at));
CREATE TABLE IF NOT EXISTS app_settings (
  user_id TEXT NOT NULL, key TEXT NOT NULL, value TEXT, updated_at TEXT NOT NULL, PRIMARY KEY (user_id, key));
CREATE TABLE IF NOT EXISTS tag_order (
  user_id TEXT NOT NULL, parent_path TEXT NOT NULL, name TEXT NOT NULL, position INTEGER NOT NULL,
  updated_at TEXT NOT NULL, PRIMARY KEY (user_id, parent_path, name));
CREATE TABLE IF NOT EXISTS user_preferences (
  user_id TEXT PRIMARY KEY NOT NULL, journal_enabled INTEGER NOT NULL, notes_enabled INTEGER NOT NULL,
  updated_at TEXT NOT NULL);

CREATE TABLE IF NOT EXISTS auth_users (
  id TEXT PRIMARY KEY NOT NULL, email TEXT NOT NULL UNIQUE, user_metadata TEXT NOT NULL DEFAULT '{}',
  created_at TEXT NOT NULL, last_sign_in_at TEXT);
CREATE TABLE IF NOT EXISTS auth_otp_codes (
  email TEXT PRIMARY KEY NOT NULL, code_hash TEXT NOT NULL, sent_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0, user_metadata TEXT NOT NULL DEFAULT '{}');
CREATE TABLE IF NOT EXISTS auth_sessions (
  id TEXT PRIMARY KEY NOT NULL, user_id TEXT NOT NULL, created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS auth_refresh_tokens (
  token_hash TEXT PRIMARY KEY NOT NULL, session_id TEXT NOT NULL, user_id TEXT NOT NULL,
  created_at INTEGER NOT NULL, rotated_at INTEGER);
CREATE INDEX IF NOT EXISTS auth_refresh_tokens_session ON auth_refresh_tokens (session_id);
CREATE TABLE IF NOT EXISTS auth_code_guards (
  email TEXT PRIMARY KEY NOT NULL, last_sent_at INTEGER, failures INTEGER NOT NULL DEFAULT 0,
  locked_until INTEGER NOT NULL DEFAULT 0, last_failure_at INTEGER);
CREATE TABLE IF NOT EXISTS auth_revoked_sessions (
  id TEXT PRIMARY KEY NOT NULL, user_id TEXT NOT NULL, revoked_at INTEGER NOT NULL);
)SQL";
}

} // namespace velliq::store
