/*
 * Keeps a mutex-guarded map from revoked session id to revocation time. revoke and restore fill
 * it, is_revoked reads it, and forget_before trims it; only revoke notifies the single listener
 * set by on_revoke.
 */
#include "auth/session_revocations.hpp"

namespace velliq::auth {

void SessionRevocations::revoke(const std::string& user_id, const std::vector<std::string>& session_ids,
                                std::int64_t at) {
  // The listener is copied under the lock and called only after the lock is released, so a
  // listener that calls is_revoked does not deadlock on the non-recursive mutex.
  Listener listener;
  {
    std::lock_guard lock(mutex_);
    for (const auto& id : session_ids)
      if (!id.empty()) revoked_[id] = at;
    listener = listener_;
  }
  if (listener && !session_ids.empty()) listener(user_id, session_ids);
}

void SessionRevocations::restore(const std::string& session_id, std::int64_t at) {
  if (session_id.empty()) return;
  std::lock_guard lock(mutex_);
  revoked_[session_id] = at;
}

bool SessionRevocations::is_revoked(std::string_view session_id) const {
  if (session_id.empty()) return false;
  std::lock_guard lock(mutex_);
  return revoked_.count(std::string(session_id)) > 0;
}

void SessionRevocations::forget_before(std::int64_t cutoff) {
  std::lock_guard lock(mutex_);
  std::erase_if(revoked_, [cutoff](const auto& entry) { return entry.second < cutoff; });
}

void SessionRevocations::on_revoke(Listener listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

} // namespace velliq::auth
