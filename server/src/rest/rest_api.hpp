#pragma once
// The table API (a PostgREST subset) with per-user row isolation: a signed-in
// user reads and changes only rows whose user_id is their own id; the anon
// role sees and changes nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "changes.hpp"
#include "http/api.hpp"
#include "store/database.hpp"
#include "store/schema.hpp"

namespace velliq::rest {

struct Identity {
  bool authenticated = false; // false: the anon role
  std::string user_id;        // set when authenticated
};

struct RestResult {
  http::ApiResponse response;
  std::vector<RowChange> changes; // committed changes, to publish after answering
};

class RestService {
public:
  /// `max_rows` > 0 caps every read at that many rows (a smaller `limit` still
  /// applies), the way a hosted backend does; 0 leaves reads uncapped.
  RestService(store::Database& db, const store::Catalog& catalog, std::int64_t max_rows = 0)
      : db_(db), catalog_(catalog), max_rows_(max_rows) {}

  /// Runs one request against `table` for `who`, on the store thread. A write
  /// is either committed as a whole (before this returns) or not at all.
  RestResult handle(const http::ApiRequest& request, const std::string& table, const Identity& who);

private:
  store::Database& db_;
  const store::Catalog& catalog_;
  std::int64_t max_rows_;
};

} // namespace velliq::rest

namespace velliq::rest {
/// A PostgREST error answer for a refused token (adds WWW-Authenticate).
http::ApiResponse token_error_response(int status, const std::string& code, const std::string& message);
} // namespace velliq::rest
