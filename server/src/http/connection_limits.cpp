/*
 * Keeps the counters in a shared State so that admission slots, whose deleters decrement them, may
 * outlive this object. admit hands out a serve slot, a refuse slot counted against refusal_cap, or
 * nothing, which means drop.
 */
#include "http/connection_limits.hpp"

namespace velliq::http {

ConnectionLimits::ConnectionLimits(std::size_t total, std::size_t per_address, std::size_t refusals)
    : state_(std::make_shared<State>()) {
  state_->total_cap = total;
  state_->per_address_cap = per_address;
  state_->refusal_cap = refusals;
}

ConnectionLimits::Admission ConnectionLimits::admit(const std::string& address) {
  std::lock_guard lock(state_->mutex);
  // operator[] creates a zero entry for a new address; the entry is erased below when the
  // connection is not served, so refused addresses leave nothing behind.
  auto& mine = state_->by_address[address];
  if (state_->total < state_->total_cap && mine < state_->per_address_cap) {
    ++state_->total;
    ++mine;
    // The slot keeps the shared state alive, so it may outlive the limits.
    auto slot = std::shared_ptr<void>(nullptr, [state = state_, address](void*) {
      std::lock_guard lock(state->mutex);
      --state->total;
      auto it = state->by_address.find(address);
      // An address's entry goes once its count reaches zero, so by_address only holds addresses
      // that have open connections.
      if (it != state->by_address.end() && --it->second == 0) state->by_address.erase(it);
    });
    return {Admission::Kind::serve, std::move(slot)};
  }
  if (mine == 0) state_->by_address.erase(address);
  if (state_->refusing >= state_->refusal_cap) return {};
  ++state_->refusing;
  auto slot = std::shared_ptr<void>(nullptr, [state = state_](void*) {
    std::lock_guard lock(state->mutex);
    --state->refusing;
  });
  return {Admission::Kind::refuse, std::move(slot)};
}

std::size_t ConnectionLimits::open() const {
  std::lock_guard lock(state_->mutex);
  return state_->total;
}

} // namespace velliq::http
