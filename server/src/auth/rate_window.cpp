#include "auth/rate_window.hpp"

namespace velliq::auth {

bool RateWindow::admit(const std::string& key, std::int64_t now) {
  const std::int64_t start = now - now % window_;
  std::lock_guard lock(mutex_);
  // Keys from past windows carry no information; dropping them keeps the
  // table as small as the number of recent clients.
  if (slots_.size() > 50000) std::erase_if(slots_, [start](const auto& s) { return s.second.window_start != start; });
  Slot& slot = slots_[key];
  if (slot.window_start != start) slot = Slot{start, 0};
  if (slot.count >= limit_) return false;
  ++slot.count;
  return true;
}

} // namespace velliq::auth
