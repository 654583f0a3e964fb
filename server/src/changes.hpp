#pragma once
// A committed row change, as the store hands it to whoever listens (the
// realtime hub). Published only after the transaction that made it committed.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velliq {

struct ColumnType {
  std::string name; // column name, in table order
  std::string type; // PostgreSQL type name: uuid, text, int4, bool, jsonb, timestamptz
};

struct RowChange {
  std::string type; // "INSERT", "UPDATE" or "DELETE"
  std::string schema = "public";
  std::string table;
  std::string user_id;             // owner of the row (never empty for our tables)
  nlohmann::json record;           // new row as the REST API renders it; null for DELETE
  nlohmann::json old_record;       // primary-key columns of the old row; null for INSERT
  std::string commit_timestamp;    // UTC, "YYYY-MM-DDTHH:MM:SS.mmmZ"
  std::vector<ColumnType> columns; // every column of the table as served
};

/// Receives committed changes. `publish` is called on the store thread right
/// after commit; implementations must only queue the change (post to their own
/// strands) and return at once, and must not throw.
class ChangeSink {
public:
  virtual ~ChangeSink() = default;
  virtual void publish(const RowChange& change) noexcept = 0;
  /// Sessions of `user_id` were revoked: whatever speaks for them stops. Like
  /// publish, implementations only queue and never throw.
  virtual void revoke_sessions(const std::string& /*user_id*/,
                               const std::vector<std::string>& /*session_ids*/) noexcept {}
};

} // namespace velliq
