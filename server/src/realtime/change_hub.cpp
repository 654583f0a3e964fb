#include "realtime/change_hub.hpp"

#include <vector>

namespace velliq::realtime {

std::vector<std::shared_ptr<ChangeListener>> ChangeHub::listeners_of(const std::string& user_id) const {
  std::vector<std::shared_ptr<ChangeListener>> targets;
  std::lock_guard lock(mutex_);
  auto owner = by_owner_.find(user_id);
  if (owner == by_owner_.end()) return targets;
  for (const ChangeListener* key : owner->second) {
    if (auto listener = listeners_.at(key).listener.lock()) targets.push_back(std::move(listener));
  }
  return targets;
}

void ChangeHub::revoke_sessions(const std::string& user_id, const std::vector<std::string>& session_ids) noexcept {
  try {
    auto targets = listeners_of(user_id);
    if (targets.empty()) return;
    auto shared = std::make_shared<const std::vector<std::string>>(session_ids);
    for (auto& listener : targets) listener->revoke(shared);
  } catch (...) {
    // Out of memory: the channels still refuse the session's token at their
    // next join or token push, and the REST side already refuses it.
  }
}

void ChangeHub::publish(const RowChange& change) noexcept {
  try {
    auto targets = listeners_of(change.user_id);
    if (targets.empty()) return;
    auto shared = std::make_shared<const RowChange>(change);
    for (auto& listener : targets) listener->deliver(shared);
  } catch (...) {
    // Out of memory while fanning out: the change is not delivered, and the
    // clients' next scheduled sync picks it up. The store must not fail.
  }
}

void ChangeHub::watch(const std::shared_ptr<ChangeListener>& listener, const std::set<std::string>& owners) {
  if (owners.empty()) {
    forget(listener.get());
    return;
  }
  std::lock_guard lock(mutex_);
  auto [it, inserted] = listeners_.try_emplace(listener.get());
  if (!inserted) {
    if (it->second.owners == owners) return;
    unindex(listener.get(), it->second);
  }
  it->second.listener = listener;
  it->second.owners = owners;
  for (const std::string& owner : owners) by_owner_[owner].insert(listener.get());
}

void ChangeHub::forget(const ChangeListener* listener) {
  std::lock_guard lock(mutex_);
  auto it = listeners_.find(listener);
  if (it == listeners_.end()) return;
  unindex(listener, it->second);
  listeners_.erase(it);
}

std::size_t ChangeHub::listener_count() const {
  std::lock_guard lock(mutex_);
  return listeners_.size();
}

void ChangeHub::unindex(const ChangeListener* listener, const Entry& entry) {
  for (const std::string& owner : entry.owners) {
    auto index = by_owner_.find(owner);
    if (index == by_owner_.end()) continue;
    index->second.erase(listener);
    if (index->second.empty()) by_owner_.erase(index);
  }
}

} // namespace velliq::realtime
