#pragma once
// Counts open connections, in all and per client address, so that one client
// (or a crowd) cannot take every descriptor and starve the others.
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace velliq::http {

class ConnectionLimits {
public:
  /// Up to `total` connections in all and `per_address` from one address; on
  /// top, `refusals` connections may be held briefly to be told "try later".
  ConnectionLimits(std::size_t total, std::size_t per_address, std::size_t refusals = 64);

  /// What a new connection may do. `slot` is held for as long as the
  /// connection is open (its destruction frees the place, from any thread).
  struct Admission {
    enum class Kind { serve, refuse, drop } kind = Kind::drop;
    std::shared_ptr<void> slot; // null for drop
  };

  /// serve: under both caps; refuse: over a cap, but a refusal place was free
  /// (answer 503 / close 1013, then close); drop: close at once.
  Admission admit(const std::string& address);

  /// Open connections being served (for tests and figures).
  std::size_t open() const;

private:
  struct State {
    std::mutex mutex;
    std::size_t total_cap, per_address_cap, refusal_cap;
    std::size_t total = 0, refusing = 0;
    std::map<std::string, std::size_t> by_address;
  };
  std::shared_ptr<State> state_;
};

} // namespace velliq::http
