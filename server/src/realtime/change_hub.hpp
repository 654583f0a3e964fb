#pragma once
// Fans committed row changes out to the realtime sockets that listen for the
// row's owner.
//
// The store calls publish() on its own thread right after a commit. The hub
// only looks up who listens for that owner (under its one mutex) and hands
// each listener a shared copy of the change; listeners queue it onto their
// own strands, so a slow socket never holds up the store or other sockets.

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "changes.hpp"

namespace velliq::realtime {

/// A socket that may hear changes. deliver() must only queue and return.
class ChangeListener {
public:
  virtual ~ChangeListener() = default;
  virtual void deliver(std::shared_ptr<const RowChange> change) = 0;
  /// The listed sessions were revoked; must only queue and return.
  virtual void revoke(std::shared_ptr<const std::vector<std::string>> /*session_ids*/) {}
};

class ChangeHub final : public ChangeSink {
public:
  /// Queues `change` for every listener watching its owner. Never throws.
  void publish(const RowChange& change) noexcept override;

  /// Tells every listener watching `user_id` that these sessions ended.
  void revoke_sessions(const std::string& user_id, const std::vector<std::string>& session_ids) noexcept override;

  /// Sets the owners `listener` hears changes for (replacing earlier ones).
  /// An empty set is the same as forget().
  void watch(const std::shared_ptr<ChangeListener>& listener, const std::set<std::string>& owners);

  /// Stops delivering to `listener`; safe to call more than once.
  void forget(const ChangeListener* listener);

  /// Number of listeners watching at least one owner (for tests and figures).
  std::size_t listener_count() const;

private:
  struct Entry {
    std::weak_ptr<ChangeListener> listener;
    std::set<std::string> owners;
  };
  void unindex(const ChangeListener* listener, const Entry& entry);
  std::vector<std::shared_ptr<ChangeListener>> listeners_of(const std::string& user_id) const;

  mutable std::mutex mutex_;
  std::map<const ChangeListener*, Entry> listeners_;
  std::map<std::string, std::set<const ChangeListener*>> by_owner_;
};

} // namespace velliq::realtime
