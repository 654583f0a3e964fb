#pragma once
// Sessions ended before their access tokens expire (sign-out, refresh-token
// reuse). Access tokens are self-contained, so every place that accepts one
// asks here as well; the set is in memory for the network thread and kept in
// the database so that a restart does not bring revoked tokens back.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velliq::auth {

class SessionRevocations {
public:
  /// Called after sessions of `user_id` were revoked (from the thread that
  /// revoked them); must only queue work and return.
  using Listener = std::function<void(const std::string& user_id, const std::vector<std::string>& session_ids)>;

  /// Marks the sessions revoked from `at` (Unix seconds) on; from the moment
  /// this returns every check on any thread refuses them. Tells the listener.
  void revoke(const std::string& user_id, const std::vector<std::string>& session_ids, std::int64_t at);

  /// Marks sessions revoked without telling anyone (start-up load).
  void restore(const std::string& session_id, std::int64_t at);

  /// True when `session_id` was revoked. An empty id (anonymous tokens) never is.
  bool is_revoked(std::string_view session_id) const;

  /// Drops entries revoked before `cutoff`: their tokens have expired anyway.
  void forget_before(std::int64_t cutoff);

  /// Sets who hears about revocations (one listener; set at start-up).
  void on_revoke(Listener listener);

private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::int64_t> revoked_; // session id → when
  Listener listener_;
};

} // namespace velliq::auth
